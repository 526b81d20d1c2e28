#pragma once

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/progress.hpp"
#include "analysis/records.hpp"

namespace kestrune::app {

// What the commands need from the rest of the program, passed in so the
// router can be exercised with scripted stand-ins.
struct RouterDeps {
  std::function<std::expected<analysis::Params, std::string>(const nlohmann::json&)>
      params_from_json;
  std::function<std::expected<analysis::Report, std::string>(analysis::Params,
                                                             const analysis::ProgressSink&)>
      run_analysis;
  // The compact JSON text of a report.
  std::function<std::string(const analysis::Report&)> report_to_json;
  std::function<std::vector<std::string>()> fbclient_candidates;
  // The process's arguments without the program path.
  std::function<std::vector<std::string>()> program_arguments;
};

}  // namespace kestrune::app
