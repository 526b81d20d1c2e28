/*
 * Implements the router's four small commands. Each one answers through its responder, either
 * resolving with page JSON text or null, or rejecting with an error text.
 */
#include "app/small_commands.hpp"

#include <fmt/format.h>

#include "analysis/cancel.hpp"
#include "app/argument_error.hpp"
#include "platform/text_file.hpp"
#include "shell/message_json.hpp"

namespace kestrune::app {

std::optional<std::string> startup_database(std::span<const std::string> args) {
  for (const auto& arg : args) {
    // The option rule matches the self-test's. For example, ["--dup", "db.fdb"] gives "db.fdb",
    // while ["--"] gives none.
    if (arg.size() < 2 || !arg.starts_with("--")) return arg;
  }
  return std::nullopt;
}

void save_text(const nlohmann::json& args, shell::Responder& responder) {
  const auto path = string_argument(args, "save_text", "path");
  // Arguments are checked in order, so a missing path is reported before a missing content.
  if (!path) return responder.reject(path.error());
  const auto content = string_argument(args, "save_text", "content");
  if (!content) return responder.reject(content.error());
  // The path is put before the write error so the page shows which file failed.
  if (auto written = platform::write_whole_file(*path, *content); !written) {
    return responder.reject(fmt::format("{}: {}", *path, written.error()));
  }
  responder.resolve("null");
}

void startup_db(std::span<const std::string> args, shell::Responder& responder) {
  const auto database = startup_database(args);
  responder.resolve(database ? shell::page_json_text(*database) : "null");
}

void cancel_analysis(shell::Responder& responder) {
  analysis::request_cancellation();
  responder.resolve("null");
}

void default_fbclient(const std::vector<std::string>& candidates, shell::Responder& responder) {
  // With no candidate, the command resolves to an empty JSON string rather than null.
  responder.resolve(shell::page_json_text(candidates.empty() ? std::string() : candidates.front()));
}

}  // namespace kestrune::app
