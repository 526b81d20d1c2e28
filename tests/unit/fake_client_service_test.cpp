/*
 * Checks the service-manager path: attach_service, run_db_stats_full, run_db_stats_header and
 * shut_down_engines, all against the fake client. The StatsService fixture attaches to a remote
 * database path, collects progress messages through a watcher, and counts pauses instead of
 * sleeping. Tests queue raw reply buffers in state().replies, which the fake hands out one per
 * service query. Hooks on start and on query inject a cancellation or a background thread. Each
 * test checks the text or error, the counts of queries and pauses, the start buffer, and that
 * every handle was given back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "analysis/cancel.hpp"
#include "analysis/stats_watch.hpp"
#include "fake_client_fixture.hpp"
#include "fbapi/engine_lifetime.hpp"
#include "fbapi/param_buffers.hpp"
#include "fbapi/service.hpp"

namespace kestrune::fbapi {
namespace {

// Builds one reply piece: byte 63, then the text length as two bytes with the low byte first, then
// the text. For "T (128)\n" the length bytes are 8 and 0.
std::string piece(const std::string& text) {
  return std::string{63, static_cast<char>(text.size() & 0xFF),
                     static_cast<char>(text.size() >> 8)} +
         text;
}

class StatsService : public fake::FakeClientTest {
 protected:
  // Attaches with the fixture's credentials to db-host:/data/db.fdb.
  ServiceAttachment attach() {
    auto service = attach_service(client(), split_database_path("db-host:/data/db.fdb"), "SYSDBA",
                                  "masterkey");
    EXPECT_TRUE(service.has_value()) << service.error();
    return std::move(*service);
  }

  ReplyWatcher watcher() {
    // Keeps only the message of each report; the name and the fraction are ignored.
    return analysis::reporting_until_cancelled(
        [this](std::string_view, std::optional<double>, std::string msg) {
          reports.push_back(std::move(msg));
        });
  }

  Pause counting_pause() {
    // Stands in for sleeping by counting each pause, so the tests take no wall-clock time.
    return [this](std::chrono::milliseconds) { ++pauses; };
  }

  std::vector<std::string> reports;
  int pauses = 0;
};

TEST_F(StatsService, AttachNamesTheServiceManagerOfTheHost) {
  struct Case {
    const char* database;
    const char* name;
  };
  // A host prefix is kept as written, port included, and a local path names the local service
  // manager alone.
  const Case cases[] = {{"/data/db.fdb", "service_mgr"},
                        {"server/3051:/data/db.fdb", "server/3051:service_mgr"},
                        {"127.0.0.1:/data/db.fdb", "127.0.0.1:service_mgr"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto service = attach_service(client(), split_database_path(c.database), "", "");
      ASSERT_TRUE(service.has_value()) << service.error();
      EXPECT_EQ(state().service_name, c.name);
      // The service parameter buffer matches build_spb for the same empty credentials.
      EXPECT_EQ(state().spb, build_spb("", "").value());
      EXPECT_EQ(state().open_services, 1);
    }
    // Leaving the scope gives the service back.
    EXPECT_EQ(state().open_services, 0);
  }
}

TEST_F(StatsService, AttachFailuresHoldNothing) {
  state().failures["isc_service_attach"] =
      fake::failing(335544472, {"Your user name and password are not defined."});
  const auto service = attach_service(client(), split_database_path("h:db"), "SYSDBA", "wrong");
  ASSERT_FALSE(service.has_value());
  // The failure text gets the "service manager: " prefix. No handle was made, so nothing is held
  // and detach is never called.
  EXPECT_EQ(service.error(), "service manager: Your user name and password are not defined.");
  EXPECT_EQ(state().held(), 0);
  EXPECT_EQ(state().calls.service_detach, 0);

  const auto too_long =
      attach_service(client(), split_database_path("h:db"), "", std::string(256, 'p'));
  ASSERT_FALSE(too_long.has_value());
  EXPECT_EQ(too_long.error(), "senha com 256 bytes (maximo 255 bytes)");
  EXPECT_EQ(state().calls.service_attach, 1);
}

TEST_F(StatsService, FullRunCollectsTheTextWithOneReportPerReply) {
  // Four replies: two made of the single byte 4, one piece followed by byte 2, and one piece
  // followed by byte 1.
  state().replies = {std::string{4}, std::string{4}, piece("Analyzing database pages ...\n") + '\2',
                     piece("T (128)\n") + '\1'};
  ServiceAttachment service = attach();
  const auto text = run_db_stats_full(service, "/data/db.fdb", watcher(), counting_pause());
  service.end();
  ASSERT_TRUE(text.has_value()) << text.error();
  // The texts of the pieces are joined in the order they arrived.
  EXPECT_EQ(*text, "Analyzing database pages ...\nT (128)\n");
  EXPECT_EQ(state().start, build_stats_start("/data/db.fdb", k_stats_full_options).value());
  // These replies lead to two pauses, and to five queries for four queued replies.
  EXPECT_EQ(pauses, 2);
  EXPECT_EQ(state().calls.service_query, 5);
  // One report per query, giving the running byte total: 0 before the first piece, then 29 for
  // "Analyzing database pages ...\n", then 29 + 8 = 37, repeated at the last query.
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "gstat -a -r · 0 B recebidos", "gstat -a -r · 0 B recebidos",
                         "gstat -a -r · 29 B recebidos", "gstat -a -r · 37 B recebidos",
                         "gstat -a -r · 37 B recebidos"}));
  EXPECT_EQ(state().held(), 0);
  EXPECT_EQ(state().calls.service_detach, 1);
}

TEST_F(StatsService, HeaderRunAsksForTheHeaderPageOnlyAndReportsNothing) {
  state().replies = {piece("Database header page information:\n") + '\1'};
  ServiceAttachment service = attach();
  const auto text =
      run_db_stats_header(service, "employee", analysis::until_cancelled(), counting_pause());
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, "Database header page information:\n");
  // The start buffer carries the header options instead of the full set.
  EXPECT_EQ(state().start, build_stats_start("employee", k_stats_header_options).value());
  EXPECT_TRUE(reports.empty());
}

TEST_F(StatsService, CancellationDuringTheLoopEndsAfterTheCurrentReply) {
  for (int i = 0; i < 10; ++i) state().replies.push_back(piece("line\n") + '\2');
  // Cancellation is asked for during the third query. The run returns "cancelado" after that
  // reply, with three queries and three reports.
  state().on_service_query = [](int query) {
    if (query == 3) analysis::request_cancellation();
  };
  {
    ServiceAttachment service = attach();
    const auto text = run_db_stats_full(service, "db", watcher(), counting_pause());
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error(), "cancelado");
  }
  EXPECT_EQ(state().calls.service_query, 3);
  EXPECT_EQ(reports.size(), 3u);
  EXPECT_EQ(state().held(), 0);
}

TEST_F(StatsService, StartAndQueryFailuresGiveTheStatusTextAlone) {
  struct Case {
    const char* entry_point;
    int after_calls;
    int queries;
  };
  // A failed start leaves zero queries. A query that fails after two successful calls fails on the
  // third.
  const Case cases[] = {{"isc_service_start", 0, 0}, {"isc_service_query", 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry_point);
    state().reset();
    state().failures[c.entry_point] =
        fake::failing(335544344, {"I/O error", "No such file"}, c.after_calls);
    for (int i = 0; i < 5; ++i) state().replies.push_back(piece("x") + '\2');
    {
      ServiceAttachment service = attach();
      const auto text =
          run_db_stats_header(service, "db", analysis::until_cancelled(), counting_pause());
      ASSERT_FALSE(text.has_value());
      // The status text stands alone, its messages joined, with no prefix naming the step.
      EXPECT_EQ(text.error(), "I/O error / No such file");
    }
    EXPECT_EQ(state().calls.service_query, c.queries);
    EXPECT_EQ(state().held(), 0);
  }
}

TEST_F(StatsService, ErrorReplyEndsTheRun) {
  // A piece, then a reply of the single byte 3. The run ends in error after reporting only the
  // first reply.
  state().replies = {piece("partial") + '\2', std::string{3}};
  ServiceAttachment service = attach();
  const auto text = run_db_stats_full(service, "db", watcher(), counting_pause());
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error(), "erro no retorno do service manager");
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(StatsService, PathTooLongForTheStartBufferIsRefusedBeforeTheStart) {
  ServiceAttachment service = attach();
  const auto text = run_db_stats_header(service, std::string(70000, 'p'),
                                        analysis::until_cancelled(), counting_pause());
  ASSERT_FALSE(text.has_value());
  // A 70000-byte path exceeds the 65526-byte limit and is refused before any start call.
  EXPECT_EQ(text.error(), "caminho da base com 70000 bytes (maximo 65526 bytes)");
  EXPECT_EQ(state().calls.service_start, 0);
}

// The engine's statistics thread can end without marking its service
// finished (memory running out past the utility's last word): the engine then
// holds a query without a wait bound for ever.
TEST_F(StatsService, StatisticsWhoseThreadEndedUnfinishedFailWithinSeconds) {
  // Releases the thread started at service start.
  std::atomic<bool> let_end{false};
  std::thread service_thread;
  // Stands in for the engine's statistics thread: it starts with the service and spins until
  // released.
  state().on_service_start = [&] {
    service_thread = std::thread([&] {
      while (!let_end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  };
  // At the first query the thread is released and joined, so it is gone from then on. With
  // service_never_finishes set, the fake never marks the service done.
  state().on_service_query = [&](int query) {
    if (query != 1) return;
    let_end = true;
    service_thread.join();
  };
  state().service_never_finishes = true;
  ServiceAttachment service = attach();
  const auto text = run_db_stats_full(service, "/data/db.fdb", watcher(), counting_pause());
  service.end();
  // Joins the thread if the query hook never ran.
  if (service_thread.joinable()) service_thread.join();
  ASSERT_FALSE(text.has_value()) << *text;
  // The run fails with k_service_gone_text instead of querying for ever.
  EXPECT_EQ(text.error(), k_service_gone_text);
  // The thread is seen gone at the query after it ended, or, on a loaded
  // machine that still lists a joined thread for a moment, a few later.
  const int queries = state().calls.service_query;
  EXPECT_GE(queries, 2);
  EXPECT_LE(queries, 10);
  // Each query waits a second at most.
  const std::string bounded_wait{64, 4, 0, 1, 0, 0, 0};
  // Every query sent the same item bytes.
  EXPECT_EQ(state().query_items,
            std::vector<std::string>(static_cast<std::size_t>(queries), bounded_wait));
  EXPECT_EQ(state().held(), 0);
}

// An engine's statistics thread can still be on its way out after the
// engine's own shutdown returned; the end of the engines waits for it.
TEST_F(StatsService, EndOfTheEnginesWaitsForThreadsTheStatisticsStartLeftRunning) {
  std::atomic<bool> straggler_done{false};
  // A detached thread that is still running 300 ms after the statistics start.
  state().on_service_start = [&] {
    std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      straggler_done = true;
    }).detach();
  };
  state().replies = {piece("Database header page information:\n") + '\1'};
  {
    ServiceAttachment service = attach();
    ASSERT_TRUE(
        run_db_stats_header(service, "/db.fdb", analysis::until_cancelled(), counting_pause())
            .has_value());
  }
  // The flag is already set, which shows shut_down_engines(0) returned only after that thread
  // finished.
  shut_down_engines(0);
  EXPECT_TRUE(straggler_done);
}

}  // namespace
}  // namespace kestrune::fbapi
