#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "app/analyze_command.hpp"
#include "app/app_config.hpp"
#include "app/program_deps.hpp"
#include "app/router.hpp"
#include "app/selftest.hpp"
#include "fbapi/engine_shutdown.hpp"
#include "platform/process_start.hpp"
#include "platform/termination_signals.hpp"
#include "shell/page_files.hpp"
#include "shell/startup.hpp"

namespace {

using namespace kestrune;

int run_window() {
  shell::Builder builder;
  builder.plugin_dialogs().invoke_handler(
      [deps = app::program_router_deps()](shell::CommandCall call) {
        return app::invoke_router(deps, std::move(call));
      });
  const int code = shell::run_window_application(std::move(builder), app::kestrune_app_config(),
                                                 generated::page_files(), generated::icon_files());
  // A run still going would be torn down mid-call by an orderly end.
  if (app::analyses_running() > 0) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  fbapi::shut_down_engines();
  return code;
}

int run_selftest(std::span<const std::string> args_after_flag) {
  platform::end_process_on_termination_signals();
  platform::remember_termination_handling();
  const int code = app::run_selftest(args_after_flag);
  fbapi::shut_down_engines();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  platform::attach_closed_standard_streams();
  platform::ignore_broken_pipes();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args.front() == "--selftest")
    return run_selftest(std::span(args).subspan(1));
  return run_window();
}
