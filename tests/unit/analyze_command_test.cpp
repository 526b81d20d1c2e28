/*
 * Checks the "analyze" and "cancel_analysis" commands through invoke_router, using RouterDeps with
 * a small parameter reader, an injected run and a short JSON writer. Each StandInCall makes one
 * call and records its answer in box and its progress events in events. Argument faults are
 * rejected before invoke_router returns. A valid call runs on its own thread, sends its progress
 * events, and then resolves or rejects. The tests also cover cancellation during a run and the
 * count that analyses_running reports.
 */
#include "app/analyze_command.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <new>
#include <stdexcept>
#include <thread>

#include "analysis/cancel.hpp"
#include "app/router.hpp"
#include "stand_in_shell.hpp"

namespace {

using kestrune::analysis::Params;
using kestrune::analysis::ProgressSink;
using kestrune::analysis::Report;
using kestrune::app::invoke_router;
using kestrune::app::RouterDeps;
using kestrune::testing::StandInCall;
using RunResult = std::expected<Report, std::string>;

// A reader that takes {"database": text} and nothing else.
std::expected<Params, std::string> read_database_only(const nlohmann::json& value) {
  // The router puts its own prefix before this message. get<std::string> throws if "database" is
  // not a string.
  if (!value.is_object() || !value.contains("database")) return std::unexpected("missing field `database`");
  Params params;
  params.database = value["database"].get<std::string>();
  return params;
}

// Every dependency except the run is fixed. report_to_json writes only database and elapsedMs, so
// answers can be compared as exact text.
RouterDeps deps_with_run(std::function<RunResult(Params, const ProgressSink&)> run) {
  RouterDeps deps;
  deps.params_from_json = read_database_only;
  deps.run_analysis = std::move(run);
  deps.report_to_json = [](const Report& report) {
    return nlohmann::json{{"database", report.database}, {"elapsedMs", report.elapsedMs}}.dump();
  };
  deps.fbclient_candidates = [] { return std::vector<std::string>{}; };
  deps.program_arguments = [] { return std::vector<std::string>{}; };
  return deps;
}

// The extra "other" field sits beside "params" and must be ignored by the command.
nlohmann::json params_for(std::string database) {
  return {{"params", {{"database", std::move(database)}}}, {"other", {1, 2}}};
}

TEST(Analyze, ArgumentFaultsRejectAtOnceWithoutRun) {
  struct Case {
    std::string_view label;
    const char* args;
    std::string_view expected;
  };
  // With no "params" the reason is "ausente"; otherwise the reader's own message follows the
  // common prefix.
  constexpr Case cases[] = {
      {"no params", R"({"database":"x"})", "argumento `params` do comando `analyze` inválido: ausente"},
      {"reader refuses", R"({"params":{"user":"SYSDBA"}})",
       "argumento `params` do comando `analyze` inválido: missing field `database`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    bool ran = false;
    const auto deps = deps_with_run([&ran](Params, const ProgressSink&) -> RunResult {
      ran = true;
      return Report{};
    });
    kestrune::analysis::request_cancellation();
    const StandInCall stand_in;
    ASSERT_TRUE(invoke_router(deps, stand_in.make("analyze", nlohmann::json::parse(c.args))));
    const auto answer = stand_in.box->peek();
    // An answer that is already there when invoke_router returns shows that the rejection is
    // synchronous.
    ASSERT_TRUE(answer) << "must be answered before the router returns";
    EXPECT_FALSE(answer->resolved);
    EXPECT_EQ(answer->text, c.expected);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(stand_in.events->events().empty());
    EXPECT_TRUE(kestrune::analysis::cancellation_pending()) << "the flag is the run's to clear";
  }
  kestrune::analysis::clear_cancellation();
}

TEST(Analyze, RunsOnItsOwnThreadAndResolvesWithTheReportAfterItsEvents) {
  std::latch router_returned(1);
  std::thread::id run_thread;
  // The run blocks on the latch until the test releases it after invoke_router returns. A router
  // that waited for the run would hang here.
  const auto deps = deps_with_run([&](Params params, const ProgressSink& sink) -> RunResult {
    router_returned.wait();  // the router must not wait for the run
    run_thread = std::this_thread::get_id();
    sink("init", std::nullopt, "Conectando");
    sink("blobs", 0.0, "Medindo");
    sink("done", 100.0, "Concluído");
    Report report;
    report.database = params.database;
    report.elapsedMs = 42;
    return report;
  });
  const StandInCall stand_in;
  ASSERT_TRUE(invoke_router(deps, stand_in.make("analyze", params_for("C:\\dados\\b.fdb"))));
  // No answer yet while the run is held.
  EXPECT_FALSE(stand_in.box->peek());
  router_returned.count_down();

  const auto answer = stand_in.box->wait();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->resolved) << answer->text;
  // The backslashes of the path are doubled by JSON escaping.
  EXPECT_EQ(answer->text, R"({"database":"C:\\dados\\b.fdb","elapsedMs":42})");
  EXPECT_NE(run_thread, std::this_thread::get_id());
  // An absent pct becomes null, and keys come out in sorted order. The events are checked after
  // the answer arrives, so all three must be recorded by then.
  const std::vector<std::pair<std::string, std::string>> expected_events = {
      {"progress", R"({"msg":"Conectando","pct":null,"stage":"init"})"},
      {"progress", R"({"msg":"Medindo","pct":0.0,"stage":"blobs"})"},
      {"progress", R"({"msg":"Concluído","pct":100.0,"stage":"done"})"},
  };
  EXPECT_EQ(stand_in.events->events(), expected_events);
}

TEST(Analyze, FailuresBecomeRejections) {
  struct Case {
    std::string_view label;
    std::function<RunResult(Params, const ProgressSink&)> run;
    std::string_view expected;
  };
  // Returned error text passes through unchanged, even across lines. A std::exception is named
  // after the task and its message is quoted. Any other thrown value gives the task name only, and
  // bad_alloc has its own wording.
  const Case cases[] = {
      {"run error passes unchanged",
       [](Params, const ProgressSink&) -> RunResult { return std::unexpected("informe o caminho da base"); },
       "informe o caminho da base"},
      {"multi-line error unchanged",
       [](Params, const ProgressSink&) -> RunResult { return std::unexpected("conexao: a\nb / c"); },
       "conexao: a\nb / c"},
      {"exception names the task and quotes its message",
       [](Params, const ProgressSink&) -> RunResult { throw std::runtime_error("índice fora do vetor"); },
       "a tarefa analysis_task falhou: \"índice fora do vetor\""},
      {"exception without a message", [](Params, const ProgressSink&) -> RunResult { throw 7; },
       "a tarefa analysis_task falhou"},
      {"memory running out is worded like the run's other failures",
       [](Params, const ProgressSink&) -> RunResult { throw std::bad_alloc(); },
       "memória insuficiente para concluir a análise"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const StandInCall stand_in;
    ASSERT_TRUE(invoke_router(deps_with_run(c.run), stand_in.make("analyze", params_for("b.fdb"))));
    const auto answer = stand_in.box->wait();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->resolved);
    EXPECT_EQ(answer->text, c.expected);
    // Each call is answered exactly once, even when the run throws.
    EXPECT_EQ(answer->count, 1);
  }
}

TEST(Analyze, CancelDuringRunRejectsWithCancelado) {
  std::latch started(1);
  // Behaves like the real run: clears the flag at its start, polls it later.
  const auto deps = deps_with_run([&started](Params, const ProgressSink& sink) -> RunResult {
    // Because the run clears the flag when it starts, a cancel sent earlier would be lost; the
    // test therefore waits for started.
    kestrune::analysis::clear_cancellation();
    sink("census", 1.0, "Lendo");
    started.count_down();
    // Polls every 5 ms up to 1000 times, about 5 s, so an empty report means the cancel was not
    // seen in time.
    for (int i = 0; i < 1000; ++i) {
      if (kestrune::analysis::cancellation_pending()) return std::unexpected("cancelado");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Report{};
  });
  const StandInCall run;
  ASSERT_TRUE(invoke_router(deps, run.make("analyze", params_for("b.fdb"))));
  started.wait();
  const StandInCall cancel;
  // cancel_analysis answers at once with the text "null".
  ASSERT_TRUE(invoke_router(deps, cancel.make("cancel_analysis")));
  ASSERT_TRUE(cancel.box->peek());
  EXPECT_EQ(cancel.box->peek()->text, "null");

  const auto answer = run.box->wait();
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->resolved);
  EXPECT_EQ(answer->text, "cancelado");
  kestrune::analysis::clear_cancellation();
}

// Waits up to a second for the count of running analyses to be `count`.
int running_count_once_it_is(int count) {
  // Up to 200 polls of 5 ms each, about a second.
  for (int i = 0; i < 200 && kestrune::app::analyses_running() != count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return kestrune::app::analyses_running();
}

TEST(Analyze, RunningCountFollowsTheWorkers) {
  std::latch release(1);
  const auto deps = deps_with_run([&release](Params, const ProgressSink&) -> RunResult {
    release.wait();
    return Report{};
  });
  // A worker of an earlier test ends a moment after its answer.
  ASSERT_EQ(running_count_once_it_is(0), 0);
  const StandInCall stand_in;
  invoke_router(deps, stand_in.make("analyze", params_for("b.fdb")));
  // The count is already 1 when invoke_router returns, while the run is still held by the latch.
  EXPECT_EQ(kestrune::app::analyses_running(), 1);
  release.count_down();
  ASSERT_TRUE(stand_in.box->wait());
  // The worker can end a moment after its answer arrives, so the count is polled back to 0 rather
  // than read once.
  EXPECT_EQ(running_count_once_it_is(0), 0);
}

}  // namespace
