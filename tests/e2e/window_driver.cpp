#include "window_driver.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "analysis/cancel.hpp"
#include "app/app_config.hpp"
#include "app/router.hpp"
#include "platform/process_args.hpp"
#include "shell/page_files.hpp"

namespace kestrune::e2e {

namespace {

using analysis::Params;
using analysis::ProgressSink;
using analysis::Report;

// Stands in for the analysis: three reports and a report for any database,
// except "lenta", which reports and then waits for a cancellation.
std::expected<Report, std::string> scripted_run(Params params, const ProgressSink& sink) {
  analysis::clear_cancellation();
  if (params.database == "lenta") {
    sink("census", 0.0, "Lendo páginas");
    for (int i = 0; i < 2000; ++i) {
      if (analysis::cancellation_pending()) return std::unexpected("cancelado");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::unexpected("a análise lenta não foi cancelada");
  }
  sink("init", std::nullopt, "Carregando a biblioteca");
  sink("census", 50.0, "Lendo páginas");
  sink("done", 100.0, "Concluído");
  Report report;
  report.database = params.database;
  report.pageSize = 8192;
  report.elapsedMs = 7;
  return report;
}

// Enough of the report's JSON form for the page to see its keys and values.
std::string scripted_report_json(const Report& report) {
  nlohmann::ordered_json json;
  json["database"] = report.database;
  json["fileSize"] = nullptr;
  json["pageSize"] = report.pageSize;
  json["header"] = nlohmann::json::array();
  json["census"] = nullptr;
  json["tables"] = nlohmann::json::array();
  json["indexes"] = nlohmann::json::array();
  json["blobs"] = nlohmann::json::array();
  json["blobsMeasured"] = report.blobsMeasured;
  json["dup"] = nullptr;
  json["findings"] = nlohmann::json::array();
  json["elapsedMs"] = report.elapsedMs;
  return json.dump();
}

app::RouterDeps scripted_deps() {
  app::RouterDeps deps;
  deps.params_from_json = [](const nlohmann::json& value) -> std::expected<Params, std::string> {
    if (!value.is_object() || !value.contains("database") || !value["database"].is_string()) {
      return std::unexpected("missing field `database`");
    }
    Params params;
    params.database = value["database"].get<std::string>();
    return params;
  };
  deps.run_analysis = scripted_run;
  deps.report_to_json = scripted_report_json;
  deps.fbclient_candidates = [] { return std::vector<std::string>{}; };
  deps.program_arguments = platform::process_arguments;
  return deps;
}

struct ScriptState {
  bool done = false;
  ScriptResult result;
};

void on_script_finished(GObject* source, GAsyncResult* async, gpointer data) {
  auto* state = static_cast<ScriptState*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), async, &error);
  if (value) {
    gchar* json = jsc_value_to_json(value, 0);
    state->result.ok = true;
    state->result.value = json ? nlohmann::json::parse(json, nullptr, false) : nlohmann::json();
    g_free(json);
    g_object_unref(value);
  } else {
    state->result.error = error ? error->message : "?";
    if (error) g_error_free(error);
  }
  state->done = true;
}

}  // namespace

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void pump_for(std::chrono::milliseconds span) {
  pump_until([] { return false; }, span);
}

ScriptResult run_script(WebKitWebView* view, const std::string& body) {
  ScriptState state;
  webkit_web_view_call_async_javascript_function(view, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                 nullptr, nullptr, nullptr, on_script_finished, &state);
  if (!pump_until([&state] { return state.done; }, std::chrono::seconds(20))) {
    // The callback still points at `state`: wait it out rather than leave it dangling.
    pump_until([&state] { return state.done; }, std::chrono::minutes(5));
    state.result.ok = false;
    state.result.error = "script timed out";
  }
  return state.result;
}

namespace {

std::unique_ptr<shell::Application>& app_slot() {
  static std::unique_ptr<shell::Application> app;
  return app;
}

std::unique_ptr<shell::Application> start_window_app() {
  shell::Builder builder;
  builder.plugin_dialogs().invoke_handler(
      [deps = scripted_deps()](shell::CommandCall call) { return app::invoke_router(deps, std::move(call)); });
  auto context = shell::build_app_context(app::kestrune_app_config(), generated::page_files(),
                                          generated::icon_files());
  auto built = shell::Application::build(std::move(builder), std::move(context));
  if (!built) {
    ADD_FAILURE() << "window did not start: " << built.error();
    std::abort();
  }
  (*built)->show();
  WebKitWebView* view = (*built)->view();
  const bool loaded = pump_until([view] {
    return !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view) != nullptr;
  });
  if (!loaded) std::abort();
  // The test page marks itself ready once its listener is registered.
  pump_until([view] {
    const auto ready = run_script(view, "return document.body?.dataset.ready === 'yes';");
    return ready.ok && ready.value == true;
  });
  return std::move(*built);
}

}  // namespace

shell::Application& window_app() {
  auto& app = app_slot();
  if (!app) app = start_window_app();
  return *app;
}

void close_window_app() {
  app_slot().reset();
  pump_for(std::chrono::milliseconds(500));
}

std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  std::size_t read = 0;
  while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), read);
  return pclose(pipe) == 0 ? out : std::string();
}

std::string artifact_dir() {
  const char* dir = std::getenv("KESTRUNE_ARTIFACTS");
  std::string path = dir && *dir ? dir : "test-artifacts";
  std::filesystem::create_directories(path);
  return path;
}

}  // namespace kestrune::e2e
