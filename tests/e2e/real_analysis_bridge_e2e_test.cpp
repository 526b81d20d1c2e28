// The page's calls through the real bridge into the real analysis of a test
// database: the answer, the progress events around it and cancellation.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "build_settings.hpp"
#include "program_window.hpp"
#include "test_env.hpp"
#include "window_driver.hpp"

namespace {

using kestrune::e2e::run_script;
using kestrune::e2e::wait_for_outcome;
using kestrune::e2e::window_app;
using kestrune::testing::embedded_db;

// The argument object the page sends, for one database.
std::string params_json(const std::string& database) {
  // dupScan is false, which matches the bridge test's expectation that report.dup is null.
  return nlohmann::json({{"database", database},
                         {"user", "SYSDBA"},
                         {"password", kestrune::build::k_default_password},
                         {"fbclient", nullptr},
                         {"census", true},
                         {"blobs", true},
                         {"dupScan", false}})
      .dump();
}

// Runs `analyze` from the page, collecting every progress event until it
// settles. With `cancel_at_first_event` the page asks for a cancellation as
// soon as the first event arrives, as its cancel button would.
nlohmann::json analyze_from_page(const std::string& database, bool cancel_at_first_event) {
  // fmt's doubled braces are literal JavaScript braces. The first placeholder becomes true or
  // false, the second the params object. Events are copied before stop(), so the returned list
  // ends when the answer settles. cancelAnswer is 'none' when cancel_analysis was never called.
  const auto result =
      run_script(window_app().view(), fmt::format(R"(
    const events = [];
    let cancelAnswer;
    const stop = await window.shell.listen('progress', (payload) => {{
      events.push({{keys: Object.keys(payload), payload}});
      if ({} && events.length === 1) cancelAnswer = window.shell.invoke('cancel_analysis');
    }});
    let outcome;
    try {{
      const report = await window.shell.invoke('analyze', {{params: {}}});
      outcome = {{settled: 'resolved', keys: Object.keys(report), report}};
    }} catch (e) {{
      outcome = {{settled: 'rejected', isError: e instanceof Error, message: e.message}};
    }}
    const seen = [...events];
    await stop();
    return {{...outcome, events: seen, cancelAnswer: cancelAnswer === undefined ? 'none' : await cancelAnswer}};)",
                                                  cancel_at_first_event, params_json(database)));
  // result.value is returned even when the script failed; the failed expectation reports
  // result.error.
  EXPECT_TRUE(result.ok) << result.error;
  return result.value;
}

// The page's start-up run must be over first: runs share the cancel flag.
void wait_for_startup_run() {
  const auto phase = wait_for_outcome();
  // Fails the test when the start-up run has neither finished nor failed within wait_for_outcome's
  // default limit.
  ASSERT_TRUE(phase == "ready" || phase == "error") << "the start-up run did not end: " << phase;
}

TEST(RealBridge, AnalyzeResolvesWithTheReportAfterItsProgressEventsInOrder) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  wait_for_startup_run();
  const auto path = embedded_db("sample_8k.fdb");
  const auto answer = analyze_from_page(path, false);
  ASSERT_EQ(answer.value("settled", ""), "resolved") << answer.value("message", "");

  // The page lists these keys with Object.keys, so this also checks the order in which the
  // report's fields arrive.
  const std::vector<std::string> keys = {"database",      "fileSize", "pageSize", "header",
                                         "census",        "tables",   "indexes",  "blobs",
                                         "blobsMeasured", "dup",      "findings", "elapsedMs"};
  EXPECT_EQ(answer["keys"].get<std::vector<std::string>>(), keys);
  const auto& report = answer["report"];
  EXPECT_EQ(report["database"], path);
  EXPECT_EQ(report["pageSize"], 8192);
  EXPECT_EQ(report["fileSize"], std::filesystem::file_size(path));
  // The census covers the whole file: the page count times 8,192 equals the file size.
  EXPECT_EQ(report["census"]["totalPages"].get<std::uint64_t>() * 8192,
            std::filesystem::file_size(path));
  std::set<std::string> tables;
  for (const auto& table : report["tables"]) tables.insert(table["name"].get<std::string>());
  for (const char* name :
       {"PEDIDOS", "CONTRATOS", "DOCUMENTOS", "ARQUIVO_MORTO", "RASCUNHOS", "Preço \"Especial\""}) {
    EXPECT_TRUE(tables.contains(name)) << name << " crossed the bridge intact";
  }
  EXPECT_EQ(report["blobsMeasured"], true);
  EXPECT_EQ(report["dup"], nullptr);
  const auto texto = std::find_if(
      report["blobs"].begin(), report["blobs"].end(), [](const nlohmann::json& column) {
        return column["table"] == "CONTRATOS" && column["column"] == "TEXTO";
      });
  ASSERT_NE(texto, report["blobs"].end());
  EXPECT_EQ((*texto)["count"], 30);
  // 1,395,000 bytes over 30 BLOBs; the program test expects the page to show this total as 1,3
  // MiB.
  EXPECT_EQ((*texto)["bytes"], 1395000);

  // Every event in the order the run goes through its stages, each in the
  // compact payload form, all of them before the answer.
  const auto& events = answer["events"];
  ASSERT_GE(events.size(), 3u);
  // Each stage's rank; a stage may repeat, but the loop below fails when a rank goes down.
  const std::map<std::string, int> stage_order = {{"init", 0},  {"header", 1}, {"census", 2},
                                                  {"gstat", 3}, {"blobs", 4},  {"dup", 5},
                                                  {"done", 6}};
  int last_rank = -1;
  // operator[] starts each stage's last share at 0.0 the first time it is read.
  std::map<std::string, double> last_pct;
  for (const auto& event : events) {
    SCOPED_TRACE(event.dump());
    // Key order from Object.keys, so each payload's keys must arrive as msg, pct, stage.
    EXPECT_EQ(event["keys"], nlohmann::json({"msg", "pct", "stage"}));
    const auto& payload = event["payload"];
    const auto stage = payload["stage"].get<std::string>();
    ASSERT_TRUE(stage_order.contains(stage));
    EXPECT_GE(stage_order.at(stage), last_rank) << "stages out of order";
    last_rank = stage_order.at(stage);
    EXPECT_TRUE(payload["msg"].is_string() && !payload["msg"].get<std::string>().empty());
    // pct is either a number or null, and a number may not fall below the stage's earlier share.
    if (payload["pct"].is_number()) {
      const double pct = payload["pct"].get<double>();
      EXPECT_GE(pct, last_pct[stage]) << "a stage's share went back";
      last_pct[stage] = pct;
    } else {
      EXPECT_TRUE(payload["pct"].is_null());
    }
  }
  EXPECT_EQ(
      events.front()["payload"],
      nlohmann::json::parse(R"({"msg":"Carregando fbclient.dll…","pct":null,"stage":"init"})"));
  EXPECT_EQ(events.back()["payload"],
            nlohmann::json::parse(R"({"msg":"Concluído","pct":100.0,"stage":"done"})"));
  const auto stage_is = [](const char* stage) {
    return [stage](const nlohmann::json& e) { return e["payload"]["stage"] == stage; };
  };
  // Exactly one done event.
  EXPECT_EQ(std::count_if(events.begin(), events.end(), stage_is("done")), 1);
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), stage_is("blobs")));
}

TEST(RealBridge, CancelFromTheFirstProgressEventRejectsWithCancelado) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  wait_for_startup_run();
  const auto path = embedded_db("sample_8k.fdb");
  const auto cancelled = analyze_from_page(path, true);
  EXPECT_EQ(cancelled.value("settled", ""), "rejected");
  EXPECT_EQ(cancelled.value("isError", false), true);
  // The run rejects with an Error whose message is cancelado.
  EXPECT_EQ(cancelled.value("message", ""), "cancelado");
  // cancel_analysis resolved to null; 'none' here would mean it was never called.
  EXPECT_EQ(cancelled["cancelAnswer"], nullptr) << "cancel_analysis answered null";
  for (const auto& event : cancelled["events"]) {
    // No event may be the done stage, since the run ended early.
    EXPECT_NE(event["payload"]["stage"], "done") << "the run stopped before its end";
  }

  // The cancellation belongs to that run only: the next one goes to the end.
  const auto next = analyze_from_page(path, false);
  EXPECT_EQ(next.value("settled", ""), "resolved") << next.value("message", "");
  EXPECT_EQ(next["report"]["database"], path);
}

}  // namespace
