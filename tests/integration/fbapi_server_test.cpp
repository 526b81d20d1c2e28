// The client access layer through the Firebird server on the network.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/stats_watch.hpp"
#include "fbapi/database.hpp"
#include "fbapi/query.hpp"
#include "fbapi/service.hpp"
#include "fbapi_support.hpp"
#include "test_env.hpp"

namespace kestrune::fbapi {
namespace {

using testing::server_password;
using testing::TestServer;

// The server's text for a refused login, which the layer passes on after its own prefix.
constexpr const char* k_login_refused =
    "Your user name and password are not defined. Ask your database administrator to set up a "
    "Firebird login.";

// Every test runs against each server of the table (3.0 and 4.0).
class ThroughServer : public ::testing::TestWithParam<TestServer> {
 protected:
  void SetUp() override {
    KESTRUNE_REQUIRE_TEST_SERVER(GetParam());
    m_client = testing::load_real_client();
    ASSERT_TRUE(m_client);
  }
  // The named database on this instance's server, a path that carries the server's host.
  std::string server_db(std::string_view name) const { return GetParam().db(name); }
  std::optional<FbClient> m_client;
};

// Compared with that server's own statistics tool.
TEST_P(ThroughServer, StatisticsEqualTheStatisticsTool) {
  const std::string database = server_db("employee.fdb");
  const ConnectionText split = split_database_path(database);
  // A host must be present, so the service and the tool both go to the server over the network,
  // not to a local engine.
  ASSERT_TRUE(split.host.has_value());
  // The password is shell-quoted because it is put into the fbstat command line.
  const std::string credentials =
      "-user SYSDBA -password " + testing::shell_quote(server_password());

  // tool() prefixes the command, so this server's own fbstat reads the file, and both sides of the
  // comparison then come from the same server.
  const std::string tool_header = testing::fbstat("-h", database, credentials, GetParam().tool());
  auto service = attach_service(*m_client, split, "SYSDBA", server_password());
  ASSERT_TRUE(service.has_value()) << service.error();
  // The attach takes the whole split name, but the statistics run is given only the path on the
  // server.
  const auto header = run_db_stats_header(*service, split.path, analysis::until_cancelled());
  service->end();
  ASSERT_TRUE(header.has_value()) << header.error();
  EXPECT_EQ(testing::mask_run_values(*header), testing::mask_run_values(tool_header));

  auto full_service = attach_service(*m_client, split, "SYSDBA", server_password());
  ASSERT_TRUE(full_service.has_value()) << full_service.error();
  // Only the number of progress reports is counted here; at least one must arrive.
  int reports = 0;
  const auto full = run_db_stats_full(
      *full_service, split.path,
      analysis::reporting_until_cancelled(
          [&](std::string_view, std::optional<double>, std::string) { ++reports; }));
  full_service->end();
  ASSERT_TRUE(full.has_value()) << full.error();
  EXPECT_EQ(
      testing::mask_run_values(*full),
      testing::mask_run_values(testing::fbstat("-a -r", database, credentials, GetParam().tool())));
  EXPECT_GT(reports, 0);
}

TEST_P(ThroughServer, WrongPasswordGivesTheServersText) {
  const std::string database = server_db("employee.fdb");
  const auto service =
      attach_service(*m_client, split_database_path(database), "SYSDBA", "wrong password");
  ASSERT_FALSE(service.has_value());
  // The service manager and the database attach fail with the same server text but different
  // prefixes, so the caller can tell which step refused.
  EXPECT_EQ(service.error(), std::string("service manager: ") + k_login_refused);

  const auto connection =
      attach_database(*m_client, split_database_path(database), "SYSDBA", "wrong password");
  ASSERT_FALSE(connection.has_value());
  EXPECT_EQ(connection.error(), std::string("conexao: ") + k_login_refused);
}

TEST_P(ThroughServer, MissingDatabaseGivesTheServersTextInsideTheRun) {
  const std::string database =
      GetParam().host() + ":" + GetParam().data_folder() + "/no_such_database.fdb";
  const ConnectionText split = split_database_path(database);
  auto service = attach_service(*m_client, split, "SYSDBA", server_password());
  // Attaching to the service manager needs no database, so the missing file is reported only by
  // the run, with its name in the error.
  ASSERT_TRUE(service.has_value()) << service.error();
  const auto header = run_db_stats_header(*service, split.path, analysis::until_cancelled());
  ASSERT_FALSE(header.has_value());
  EXPECT_NE(header.error().find("no_such_database.fdb"), std::string::npos) << header.error();
}

TEST_P(ThroughServer, RowsArriveAsCells) {
  auto connection = attach_database(*m_client, split_database_path(server_db("employee.fdb")),
                                    "SYSDBA", server_password());
  ASSERT_TRUE(connection.has_value()) << connection.error();
  std::vector<QueryRow> rows;
  const auto end =
      run_query(*connection,
                "select cast('ab' as char(3)), cast('' as varchar(3)), cast(null as varchar(3)) "
                "from rdb$database",
                [&](QueryRow&& row) {
                  rows.push_back(std::move(row));
                  return true;
                });
  ASSERT_TRUE(end.has_value()) << end.error();
  ASSERT_EQ(rows.size(), 1u);
  // CHAR(3) in UTF8 is 12 bytes on the wire, padded with blanks.
  EXPECT_EQ(rows[0], (QueryRow{"ab          ", "", std::nullopt}));
}

// test_server_name gives each server its instance name.
INSTANTIATE_TEST_SUITE_P(Servers, ThroughServer, ::testing::ValuesIn(testing::k_test_servers),
                         testing::test_server_name);

}  // namespace
}  // namespace kestrune::fbapi
