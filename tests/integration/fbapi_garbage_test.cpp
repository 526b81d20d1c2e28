// Reading through our attachment must leave old record versions in place:
// the analysis is a look, and garbage collection would rewrite pages.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "fbapi/database.hpp"
#include "fbapi/query.hpp"
#include "fbapi_support.hpp"
#include "test_env.hpp"

namespace kestrune::fbapi {
namespace {

namespace fs = std::filesystem;

struct TempFolder {
  TempFolder() {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempFolder() { fs::remove_all(path); }
  const fs::path path = fs::temp_directory_path() / ("kestrune_gc_" + std::to_string(::getpid()));
};

// Record versions per table, from the statistics tool's "-r" report.
std::map<std::string, unsigned long> versions_by_table(const std::string& path) {
  static const std::regex table_header(R"(^(\S.*) \(\d+\)$)");
  static const std::regex versions(R"(total versions: (\d+))");
  std::map<std::string, unsigned long> result;
  std::istringstream text(testing::fbstat("-d -r", path));
  std::string line;
  std::string table;
  std::smatch match;
  while (std::getline(text, line)) {
    if (std::regex_match(line, match, table_header)) {
      table = match[1];
    } else if (!table.empty() && std::regex_search(line, match, versions)) {
      const unsigned long count = std::stoul(match[1]);
      if (count > 0) result[table] = count;
    }
  }
  return result;
}

TEST(NoGarbageCollection, ReadingTablesLeavesOldRecordVersions) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  const TempFolder folder;
  const std::string copy = (folder.path / "sample.fdb").string();
  fs::copy_file(testing::embedded_db("sample_8k.fdb"), copy);

  const auto before = versions_by_table(copy);
  ASSERT_FALSE(before.empty()) << "the test database should hold old record versions";

  std::string read_all;  // the same reads for the statistics tool's engine below
  {
    auto client = testing::load_real_client();
    ASSERT_TRUE(client);
    auto connection = attach_database(*client, split_database_path(copy), "SYSDBA", "x");
    ASSERT_TRUE(connection.has_value()) << connection.error();
    for (const auto& [table, count] : before) {
      const std::string sql =
          "select cast(count(*) as varchar(20)) from " + quote_identifier(table);
      read_all += sql + ";\n";
      const auto end = run_query(*connection, sql, [](QueryRow&&) { return true; });
      ASSERT_TRUE(end.has_value()) << end.error();
    }
  }
  EXPECT_EQ(versions_by_table(copy), before);

  // The same reads over an ordinary attachment do collect them, so the check
  // above can tell the difference.
  testing::run_command("echo " + testing::shell_quote(read_all) +
                          " | timeout -s TERM 60 isql-fb -q -user SYSDBA " +
                          testing::shell_quote(copy) + " >/dev/null 2>&1");
  EXPECT_NE(versions_by_table(copy), before);
}

}  // namespace
}  // namespace kestrune::fbapi
