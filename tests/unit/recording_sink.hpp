#pragma once

// A progress sink that keeps every report, with a hook that runs at each one
// (where a test requests cancellation at a chosen point of a run).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/progress.hpp"

namespace kestrune::testing {

struct SinkReport {
  std::string stage;
  std::optional<double> pct;
  std::string msg;
  bool operator==(const SinkReport&) const = default;
};

class RecordingSink {
 public:
  analysis::ProgressSink sink() {
    return [this](std::string_view stage, std::optional<double> pct, std::string msg) {
      reports.push_back({std::string(stage), pct, std::move(msg)});
      if (on_report) on_report(reports.back());
    };
  }

  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& report : reports) out.push_back(report.msg);
    return out;
  }

  std::vector<SinkReport> reports;
  std::function<void(const SinkReport&)> on_report;
};

}  // namespace kestrune::testing
