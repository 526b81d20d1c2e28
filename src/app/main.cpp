#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/run_analysis.hpp"
#include "app/analyze_command.hpp"
#include "app/app_config.hpp"
#include "app/params_json.hpp"
#include "app/report_json.hpp"
#include "app/router.hpp"
#include "app/selftest.hpp"
#include "fbapi/candidates.hpp"
#include "platform/process_args.hpp"
#include "shell/page_files.hpp"
#include "shell/startup.hpp"

namespace {

using namespace kestrune;

// The analysis, its JSON forms and the client-library search are joined here.
app::RouterDeps router_deps() {
  app::RouterDeps deps;
  deps.program_arguments = platform::process_arguments;
  deps.params_from_json = app::params_from_json;
  deps.run_analysis = analysis::run_analysis;
  deps.report_to_json = [](const analysis::Report& report) {
    return app::report_to_json(report, app::JsonForm::compact);
  };
  deps.fbclient_candidates = [] { return fbapi::fbclient_candidates(); };
  return deps;
}

int run_window() {
  shell::Builder builder;
  builder.plugin_dialogs().invoke_handler(
      [deps = router_deps()](shell::CommandCall call) { return app::invoke_router(deps, std::move(call)); });
  const int code = shell::run_window_application(std::move(builder), app::kestrune_app_config(),
                                                 generated::page_files(), generated::icon_files());
  // A run still going would be torn down mid-call by the exit handlers.
  if (app::analyses_running() > 0) std::_Exit(code);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args.front() == "--selftest")
    return app::run_selftest(std::span(args).subspan(1));
  return run_window();
}
