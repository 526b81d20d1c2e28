#pragma once

// What a self-test run that succeeded writes on standard output.

#include <nlohmann/json.hpp>
#include <string>

namespace kestrune::testing {

// One JSON report, whole (its last fields written) and ended by a newline.
inline bool whole_report(const std::string& out) {
  if (out.empty() || out.back() != '\n') return false;
  const auto report = nlohmann::json::parse(out, nullptr, false);
  return !report.is_discarded() && report.contains("findings") && report.contains("elapsedMs");
}

}  // namespace kestrune::testing
