#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/analyze_command.hpp"
#include "app/app_config.hpp"
#include "app/router.hpp"
#include "platform/process_args.hpp"
#include "shell/page_files.hpp"
#include "shell/startup.hpp"

namespace {

using namespace kestrune;

// The analysis, its JSON forms and the client-library search are joined here.
app::RouterDeps router_deps() {
  app::RouterDeps deps;
  deps.program_arguments = platform::process_arguments;
  deps.params_from_json = [](const nlohmann::json&) -> std::expected<analysis::Params, std::string> {
    return std::unexpected("análise indisponível nesta versão");
  };
  deps.run_analysis = [](analysis::Params, const analysis::ProgressSink&)
      -> std::expected<analysis::Report, std::string> { return std::unexpected("análise indisponível nesta versão"); };
  deps.report_to_json = [](const analysis::Report&) { return std::string("null"); };
  deps.fbclient_candidates = [] { return std::vector<std::string>{}; };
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
  if (argc > 1 && std::string_view(argv[1]) == "--selftest") {
    std::fputs("ERRO: o autoteste ainda nao esta disponivel\n", stderr);
    return 1;
  }
  return run_window();
}
