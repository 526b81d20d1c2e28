/*
 * Builds a self-test's analysis parameters from its arguments and formats the lines it writes to
 * standard error. Arguments made of "--" plus anything are options. The rest, in order, are
 * database, user and password, and missing ones fall back to the build defaults.
 */
#include "app/selftest_args.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "analysis/memory_shortage.hpp"
#include "build_settings.hpp"
#include "platform/standard_stream.hpp"
#include "unicode/visible_text.hpp"

namespace kestrune::app {
namespace {

// A lone "--" has size 2, so it counts as an option; "-" or "-x" stay positional.
bool is_option(std::string_view arg) { return arg.size() >= 2 && arg.starts_with("--"); }

}  // namespace

analysis::Params selftest_params(std::span<const std::string> args) {
  std::vector<std::string_view> positional;
  for (const auto& arg : args)
    if (!is_option(arg)) positional.push_back(arg);
  // Options match only exactly, wherever they appear in the list. Unknown options match nothing
  // and are ignored.
  const auto has = [&](std::string_view option) {
    return std::ranges::find(args, option) != args.end();
  };
  const auto positional_or = [&](std::size_t i, std::string_view fallback) {
    return std::string(i < positional.size() ? positional[i] : fallback);
  };

  analysis::Params params;
  // With no positional argument, the database is an empty string.
  params.database = positional_or(0, "");
  params.user = positional_or(1, build::k_default_user);
  params.password = positional_or(2, build::k_default_password);
  params.census = !has("--no-census");
  params.blobs = !has("--no-blobs");
  params.dupScan = has("--dup");
  // The self-test scans columns of any size for duplicates.
  params.dupMinMb = 0.0;
  return params;
}

std::string error_line(std::string_view error) {
  return fmt::format("{}{}\n", k_error_lead,
                     unicode::visible_controls(error, unicode::LineFeeds::kept));
}

// The pieces are fixed views handed over separately, so the line is never assembled into a new
// string.
void write_memory_shortage_line() noexcept {
  const std::string_view pieces[] = {k_error_lead, analysis::k_memory_shortage_lead,
                                     analysis::k_whole_run, "\n"};
  platform::write_pieces_to(platform::StandardStream::error, pieces);
}

std::string progress_line(std::string_view stage, std::string_view msg) {
  return fmt::format("[{}] {}\n", unicode::visible_controls(stage), unicode::visible_controls(msg));
}

}  // namespace kestrune::app
