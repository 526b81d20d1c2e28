/*
 * Fills a RouterDeps with the functions the program a user runs works with: the process arguments,
 * JSON parameter reading, the analysis itself, the client-library search and a compact report
 * writer.
 */
#include "app/program_deps.hpp"

#include "analysis/run_analysis.hpp"
#include "app/params_json.hpp"
#include "app/report_json.hpp"
#include "fbapi/candidates.hpp"
#include "platform/process_args.hpp"

namespace kestrune::app {

RouterDeps program_router_deps() {
  RouterDeps deps;
  deps.program_arguments = platform::process_arguments;
  deps.params_from_json = params_from_json;
  deps.run_analysis = analysis::run_analysis;
  // The router's writer takes only a report, so the form is fixed to compact here.
  deps.report_to_json = [](const analysis::Report& report) {
    return report_to_json(report, JsonForm::compact);
  };
  deps.fbclient_candidates = [] { return fbapi::fbclient_candidates(); };
  return deps;
}

}  // namespace kestrune::app
