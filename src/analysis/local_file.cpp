/*
 * Picks the database files to read on this machine, sums their sizes and, only when a census is
 * asked for, opens them all in order and hands them to the page census. local_database_files
 * chooses between the user's host file and the list the embedded check produced.
 * run_local_file_step needs every file's length before it opens any of them.
 */
#include "analysis/local_file.hpp"

#include <fmt/core.h>

#include <vector>

#include "analysis/database_files.hpp"
#include "platform/sequential_file.hpp"
#include "unicode/utf8_text.hpp"

namespace kestrune::analysis {

std::expected<std::vector<std::string>, std::string> local_database_files(
    const std::optional<std::string>& host_file, std::vector<std::string> checked_files) {
  if (host_file) {
    // A host file made only of Unicode blanks counts as absent, so the checked list is used
    // instead.
    const std::string_view chosen = unicode::trim_unicode_space(*host_file);
    if (!chosen.empty()) return check_local_database(std::string(chosen));
  }
  return checked_files;
}

std::expected<LocalFileOutcome, std::string> run_local_file_step(
    const std::vector<std::string>& files, bool census, std::uint64_t page_size,
    const ProgressSink& sink, const CensusTuning& tuning) {
  LocalFileOutcome outcome;
  // The size of every file, or none when one of them is out of reach.
  std::optional<std::uint64_t> total =
      files.empty() ? std::nullopt : std::optional<std::uint64_t>(0);
  for (const std::string& file : files) {
    const auto length = platform::file_length(file);
    // One unreadable length discards the sums already made, so a partial total is never reported.
    if (!length) {
      total.reset();
      break;
    }
    *total += *length;
  }
  if (!total) {
    if (census)
      sink("census", std::nullopt, "Censo de páginas ignorado: arquivo não acessível localmente");
    return outcome;
  }
  outcome.fileSize = total;
  if (!census) return outcome;

  std::vector<platform::SequentialFile> opened;
  // Every file is opened before counting starts, so failing to open the third file fails the step
  // with no pages counted.
  for (const std::string& file : files) {
    auto input = platform::SequentialFile::open(file);
    if (!input) return std::unexpected(fmt::format("{}: {}", file, input.error()));
    opened.push_back(std::move(*input));
  }
  // The opened files go in the order given, along with the summed size.
  auto counted = run_census(std::move(opened), page_size, outcome.fileSize, sink, tuning);
  if (!counted) return std::unexpected(std::move(counted.error()));
  outcome.census = std::move(*counted);
  return outcome;
}

}  // namespace kestrune::analysis
