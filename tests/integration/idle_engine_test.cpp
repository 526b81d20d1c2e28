// A window stays open for hours and analyses again whenever the user asks.
// The client library unloads an engine that has gone unused for a minute, so
// analyses after longer pauses must find the engine as ready as the first.

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "analysis/run_analysis.hpp"
#include "app/report_json.hpp"
#include "test_env.hpp"

namespace kestrune::analysis {
namespace {

using kestrune::testing::embedded_db;

// The library's release delay is one minute.
constexpr auto k_longer_than_release_delay = std::chrono::seconds(70);

const ProgressSink k_quiet = [](std::string_view, std::optional<double>, std::string) {};

// The report without what differs from one attachment to the next (the
// header's transaction and attachment counters, the time taken).
nlohmann::json lasting_part(const Report& report) {
  auto json = nlohmann::json::parse(app::report_to_json(report, app::JsonForm::compact));
  json.erase("header");
  json.erase("elapsedMs");
  return json;
}

TEST(IdleEngine, AnalysesAgainAfterPausesLongerThanTheReleaseDelay) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  for (const auto& server : testing::k_test_servers) KESTRUNE_REQUIRE_TEST_SERVER(server);
  // Each road is paused at the same time, so the pauses are paid once.
  const std::vector<std::string> databases = {embedded_db("sample_8k.fdb"),
                                              testing::k_firebird3_server.db("sample_8k.fdb"),
                                              testing::k_firebird4_server.db("sample_8k.fdb")};
  auto analyse = [](const std::string& database) {
    Params params;
    params.database = database;
    params.user = "SYSDBA";
    params.password = testing::server_password();
    params.census = true;
    params.blobs = true;
    params.dupScan = true;
    params.dupMinMb = 0.0;
    return run_analysis(std::move(params), k_quiet);
  };

  std::vector<nlohmann::json> first;
  for (const std::string& database : databases) {
    auto report = analyse(database);
    ASSERT_TRUE(report.has_value()) << database << ": " << report.error();
    ASSERT_FALSE(report->tables.empty()) << database;
    first.push_back(lasting_part(*report));
  }
  for (int pause = 1; pause <= 2; ++pause) {
    std::this_thread::sleep_for(k_longer_than_release_delay);
    for (std::size_t road = 0; road < databases.size(); ++road) {
      SCOPED_TRACE(::testing::Message() << "after pause " << pause << ": " << databases[road]);
      auto report = analyse(databases[road]);
      ASSERT_TRUE(report.has_value()) << report.error();
      EXPECT_FALSE(report->header.empty());
      EXPECT_EQ(lasting_part(*report), first[road]);
    }
  }
}

}  // namespace
}  // namespace kestrune::analysis
