#include <cstdlib>
#include <string>
#include <vector>

#include "app/analyze_command.hpp"
#include "app/app_config.hpp"
#include "app/program_deps.hpp"
#include "app/router.hpp"
#include "app/selftest.hpp"
#include "platform/character_type.hpp"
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
  // A run still going would be torn down mid-call by the exit handlers.
  if (app::analyses_running() > 0) std::_Exit(code);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  platform::use_utf8_character_type();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args.front() == "--selftest")
    return app::run_selftest(std::span(args).subspan(1));
  return run_window();
}
