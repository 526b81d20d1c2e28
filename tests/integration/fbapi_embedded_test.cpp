// The client access layer against the embedded engine on local files.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "analysis/stats_watch.hpp"
#include "fbapi/candidates.hpp"
#include "fbapi/database.hpp"
#include "fbapi/query.hpp"
#include "fbapi/service.hpp"
#include "fbapi_support.hpp"
#include "test_env.hpp"

namespace kestrune::fbapi {
namespace {

using testing::embedded_db;
using testing::fbstat;
using testing::mask_run_values;

// A progress sink that drops every stage, percentage and message it is given.
const analysis::ProgressSink k_ignore_progress = [](std::string_view, std::optional<double>,
                                                    std::string) {};

TEST(RealClientLibrary, FoundThroughTheCandidates) {
  const std::vector<std::string> candidates = fbclient_candidates();
  ASSERT_FALSE(candidates.empty()) << "no client library where the program looks for it";
  // The candidates alone suffice, without the bare name's linker search.
  auto client = load_fbclient(candidates);
  ASSERT_TRUE(client.has_value()) << client.error();
}

// Header and full statistics through the local services manager, compared
// with the statistics tool on the same file.
class EmbeddedStats : public ::testing::TestWithParam<const char*> {};

TEST_P(EmbeddedStats, TextsEqualTheStatisticsTool) {
  // The database name is both the requirement checked and the parameter of this instance, so each
  // test database runs as its own case.
  KESTRUNE_REQUIRE_DB(GetParam());
  const std::string path = embedded_db(GetParam());
  auto client = testing::load_real_client();
  ASSERT_TRUE(client);

  // The tool's header text is taken before our run; masking covers the counters and clock that
  // differ between the two readings.
  const std::string tool_header = fbstat("-h", path);
  auto service = attach_service(*client, split_database_path(path), "SYSDBA", "masterkey");
  ASSERT_TRUE(service.has_value()) << service.error();
  const auto header = run_db_stats_header(*service, path, analysis::until_cancelled());
  // The service is ended before the result is asserted, so a failed run still releases the service
  // attachment when ASSERT returns early.
  service->end();
  ASSERT_TRUE(header.has_value()) << header.error();
  // Reading the header alone attaches nothing, so nothing needs masking but the clock.
  EXPECT_EQ(mask_run_values(*header), mask_run_values(tool_header));
  // Equality alone would also pass if both sides failed with the same text, so the tab-laid "Page
  // size" line proves a real header arrived.
  EXPECT_NE(header->find("\tPage size\t\t"), std::string::npos);

  std::vector<std::string> reports;
  // Each report must belong to the gstat stage and carry no percentage; the messages are kept so
  // the last one can be checked below.
  const analysis::ProgressSink sink = [&](std::string_view stage, std::optional<double> pct,
                                          std::string msg) {
    EXPECT_EQ(stage, "gstat");
    EXPECT_FALSE(pct.has_value());
    reports.push_back(std::move(msg));
  };
  // Each statistics run gets a fresh service attachment, ended right after its run, just as the
  // header run did.
  auto full_service = attach_service(*client, split_database_path(path), "SYSDBA", "masterkey");
  ASSERT_TRUE(full_service.has_value()) << full_service.error();
  const auto full =
      run_db_stats_full(*full_service, path, analysis::reporting_until_cancelled(sink));
  full_service->end();
  ASSERT_TRUE(full.has_value()) << full.error();
  EXPECT_EQ(mask_run_values(*full), mask_run_values(fbstat("-a -r", path)));
  EXPECT_NE(full->find("Index "), std::string::npos);
  ASSERT_FALSE(reports.empty());
  // The last report is the received-bytes summary, for example "gstat -a -r · 1,234 KiB
  // recebidos"; the size must carry one of the three units.
  EXPECT_TRUE(
      std::regex_match(reports.back(), std::regex("gstat -a -r · [0-9,]+ (B|KiB|MiB) recebidos")))
      << reports.back();
}

// Test names may not contain dots, so each file name is cut at its first dot: "sample_4k.fdb"
// becomes "sample_4k".
INSTANTIATE_TEST_SUITE_P(TestDatabases, EmbeddedStats,
                         ::testing::Values("employee.fdb", "sample_4k.fdb", "sample_8k.fdb",
                                           "sample_16k.fdb"),
                         [](const auto& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

class EmbeddedQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUNE_REQUIRE_DB("employee.fdb");
    m_client = testing::load_real_client();
    ASSERT_TRUE(m_client);
    auto connection =
        attach_database(*m_client, split_database_path(embedded_db("employee.fdb")), "SYSDBA", "x");
    ASSERT_TRUE(connection.has_value()) << connection.error();
    // The connection is moved out of the expected result into the fixture's optional, so each test
    // reads it through m_connection.
    m_connection.emplace(std::move(*connection));
  }
  void TearDown() override {
    // The connection is released before the client, so it is closed while the library it was
    // attached through is still loaded.
    m_connection.reset();
    m_client.reset();
  }

  std::optional<FbClient> m_client;
  std::optional<DbConnection> m_connection;
};

TEST_F(EmbeddedQuery, RowsArriveAsCells) {
  std::vector<QueryRow> rows;
  const auto end = run_query(*m_connection,
                             "select cast('ab' as char(10)), cast('' as varchar(5)), "
                             "cast(null as varchar(5)), cast('Preço' as varchar(10)), "
                             "cast('ção' as char(4)) from rdb$database",
                             [&](QueryRow&& row) {
                               rows.push_back(std::move(row));
                               return true;
                             });
  ASSERT_TRUE(end.has_value()) << end.error();
  EXPECT_EQ(*end, QueryEnd::completed);
  ASSERT_EQ(rows.size(), 1u);
  const QueryRow& row = rows[0];
  ASSERT_EQ(row.size(), 5u);
  // CHAR(10) in UTF8 is 40 bytes on the wire, padded with blanks.
  EXPECT_EQ(row[0], "ab" + std::string(38, ' '));
  EXPECT_EQ(row[1], "");
  // A NULL cell arrives as nullopt, unlike the empty VARCHAR in the cell before it, which is an
  // empty string.
  EXPECT_EQ(row[2], std::nullopt);
  EXPECT_EQ(row[3], "Preço");
  // "ção" is 5 bytes in UTF8 (ç and ã take two each), and CHAR(4) is 16 bytes on the wire, so 11
  // blanks follow.
  EXPECT_EQ(row[4], "ção" + std::string(16 - 5, ' '));
  // column_text drops the trailing padding, giving back the text that was cast.
  EXPECT_EQ(column_text(row[0]), "ab");
  EXPECT_EQ(column_text(row[4]), "ção");
}

TEST_F(EmbeddedQuery, ConsumerThatStopsEndsTheFetchingAndTheConnectionGoesOn) {
  const std::string sql = "select trim(rdb$relation_name) from rdb$relations order by 1";
  int calls = 0;
  // The consumer returns true on calls one and two and false on the third, so fetching must stop
  // after exactly three rows.
  const auto stopped = run_query(*m_connection, sql, [&](QueryRow&&) { return ++calls < 3; });
  ASSERT_TRUE(stopped.has_value()) << stopped.error();
  EXPECT_EQ(*stopped, QueryEnd::stopped);
  EXPECT_EQ(calls, 3);

  int all = 0;
  // This second query runs on the same connection and must read every row, which shows that the
  // earlier stop left the connection usable.
  const auto completed = run_query(*m_connection, sql, [&](QueryRow&&) { return ++all > 0; });
  ASSERT_TRUE(completed.has_value()) << completed.error();
  EXPECT_EQ(*completed, QueryEnd::completed);
  EXPECT_GT(all, 3);
}

TEST_F(EmbeddedQuery, ServerTextsReachTheCaller) {
  struct Case {
    const char* sql;
    const char* prefix;
  };
  // One case fails at prepare, one at the column type check (matched as a whole message), and one
  // only when the division by zero is met during fetch.
  constexpr Case cases[] = {
      {"select nothing from nowhere", "prepare: "},
      {"select cast(1 as bigint) from rdb$database",
       "coluna 1 com tipo SQL 580 nao suportado (use CAST para VARCHAR)"},
      {"select cast(1 / 0 as varchar(5)) from rdb$database", "fetch: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const auto end = run_query(*m_connection, c.sql, [](QueryRow&&) { return true; });
    ASSERT_FALSE(end.has_value());
    EXPECT_TRUE(end.error().starts_with(c.prefix)) << end.error();
  }
}

// The library is loaded, used and released twice in one process; with the
// embedded engine's threads alive in between, this is where unloading would
// crash.
TEST(RealClientLibrary, LoadsAgainAfterARunInTheSameProcess) {
  KESTRUNE_REQUIRE_DB("employee.fdb");
  // Each pass's client goes out of scope at the end of the pass, so the library is unloaded before
  // the next pass loads it again.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    auto client = testing::load_real_client();
    ASSERT_TRUE(client);
    const std::string database = embedded_db("employee.fdb");
    auto service = attach_service(*client, split_database_path(database), "SYSDBA", "x");
    ASSERT_TRUE(service.has_value()) << service.error();
    const auto header = run_db_stats_header(*service, database, analysis::until_cancelled());
    // The service ends before the assertion, as in the statistics test, so an early return still
    // releases it.
    service->end();
    ASSERT_TRUE(header.has_value()) << header.error();
    auto connection = attach_database(*client, split_database_path(database), "SYSDBA", "x");
    ASSERT_TRUE(connection.has_value()) << connection.error();
    const auto end = run_query(*connection, "select cast(1 as varchar(1)) from rdb$database",
                               [](QueryRow&&) { return true; });
    EXPECT_TRUE(end.has_value());
  }
}

}  // namespace
}  // namespace kestrune::fbapi
