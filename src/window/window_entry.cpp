/*
 * Exported entry point that builds the window shell and runs it. Page commands go through the
 * program's router, and a page reload cancels any running analysis. The generated page and icon
 * files are handed to the shell together with the app configuration.
 */
#include <type_traits>

#include "app/analyze_command.hpp"
#include "app/kestrune_app_config.hpp"
#include "app/program_deps.hpp"
#include "app/router.hpp"
#include "app/window_module.hpp"
#include "shell/page_files.hpp"
#include "shell/startup.hpp"

namespace {

using namespace kestrune;

int run_window() {
  shell::Builder builder;
  // A run started by a page that is gone has no one to show its report to.
  builder.plugin_dialogs()
      .invoke_handler([deps = app::program_router_deps()](shell::CommandCall call) {
        return app::invoke_router(deps, std::move(call));
      })
      .on_page_reload(app::cancel_running_analysis);
  return shell::run_window_application(std::move(builder), app::kestrune_app_config(),
                                       generated::page_files(), generated::icon_files());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int kestrune_run_window() {
  // Compilation fails if this function's type stops matching app::WindowEntry.
  static_assert(std::is_same_v<decltype(&kestrune_run_window), kestrune::app::WindowEntry>);
  return run_window();
}
