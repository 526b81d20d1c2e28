// The window of the bridge tests: the small test page, and an analysis that
// is scripted so every answer and event is known in advance.

#include <chrono>
#include <thread>

#include "analysis/cancel.hpp"
#include "platform/process_args.hpp"
#include "window_driver.hpp"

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

}  // namespace

WindowSetup window_setup() {
  // The test page marks itself ready once its listener is registered.
  return {scripted_deps(), "return document.body?.dataset.ready === 'yes';"};
}

}  // namespace kestrune::e2e
