#pragma once

// Helpers of the client-access integration tests: the real client library,
// the command-line statistics tool's output, and the header counters that
// every attachment moves.

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>

#include "command_output.hpp"
#include "fbapi/candidates.hpp"
#include "fbapi/fb_client.hpp"
#include "test_env.hpp"

namespace kestrune::testing {

// What the statistics tool prints for `database` with `options`; `tool` is
// the command prefix of another server's own tools (none: the host's).
inline std::string fbstat(const std::string& options, const std::string& database,
                          const std::string& credentials = "", const std::string& tool = "") {
  return run_command("timeout -s TERM 120 " + tool + " fbstat " + options + " " + credentials +
                     " " + shell_quote(database) + " 2>&1")
      .out;
}

// The statistics text with the values that differ between two runs masked:
// the run's clock and the header counters that attaching moves.
inline std::string mask_run_values(const std::string& text) {
  static const std::regex volatile_line(
      R"((\n\t(?:Generation|Oldest transaction|Oldest active|Oldest snapshot|Next transaction|Next attachment ID)\t+)[^\n]*)");
  static const std::regex clock_line(R"((Gstat (?:execution|completion) time) [^\n]*)");
  return std::regex_replace(std::regex_replace(text, volatile_line, "$1*"), clock_line, "$1 *");
}

// The client library found where the program looks for it.
inline std::optional<fbapi::FbClient> load_real_client() {
  auto client = fbapi::load_fbclient(fbapi::fbclient_load_order(std::nullopt));
  EXPECT_TRUE(client.has_value()) << client.error();
  if (!client) return std::nullopt;
  return std::move(*client);
}

}  // namespace kestrune::testing
