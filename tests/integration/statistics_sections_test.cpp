// Paths that the statistics print above the header values and the tables: a
// continuation file named as a desktop names a second copy, "dados (2)", and
// database paths that hold line breaks, the pages title and a table header. The report lists the
// tables that the statistics tool lists and keeps the header's own page size.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.hpp"
#include "test_env.hpp"

namespace kestrune::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The tables of the statistics tool's text (-a -r): the lines at the margin
// that end in a number, after its pages title. The tables made here have
// plain names, so that reading cannot mistake a line.
std::vector<std::string> tool_tables(const std::string& database) {
  const auto result = run_command("timeout -s TERM 120 fbstat -a -r " + shell_quote(database));
  EXPECT_EQ(result.status, 0) << result.out;
  static const std::regex table_line(R"(^(\S.*) \(\d+\)$)");
  std::vector<std::string> tables;
  bool pages = false;
  std::istringstream lines(result.out);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (line == "Analyzing database pages ...") pages = true;
    if (pages && std::regex_match(line, m, table_line)) tables.push_back(m[1]);
  }
  return tables;
}

class StatisticsSections : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run_command("command -v isql-fb fbstat >/dev/null").status != 0)
      KESTRUNE_MISSING("isql-fb or fbstat not found");
    std::string pattern = (fs::temp_directory_path() / "kestrune-sections-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(m_dir, ignored);
  }

  json selftest(const std::string& database) {
    const std::string err = (m_dir / "err").string();
    const auto result =
        run_command("timeout -s TERM 120 " + shell_quote(KESTRUNE_EXECUTABLE) + " --selftest " +
                    shell_quote(database) + " --no-blobs 2>" + shell_quote(err));
    EXPECT_EQ(result.status, 0) << run_command("cat " + shell_quote(err)).out;
    return json::parse(result.out, nullptr, false);
  }

  fs::path m_dir;
};

TEST_F(StatisticsSections, TablesAndPageSizeAsTheDatabaseHasThem) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  struct Case {
    std::string what;
    std::string database;
    std::uint64_t page_size;
    std::string tables_of{};  // the database whose tables the tool lists; empty: this one
  };
  std::vector<Case> cases;
  {
    const std::string first = (m_dir / "d.fdb").string();
    const std::string second = (m_dir / "dados (2)").string();
    const std::string sql = "create database '" + first + "' page_size 4096 length 400 file '" +
                            second +
                            "'; create table t1 (a integer); create table t2 (b varchar(10)); "
                            "insert into t2 values ('x'); commit;";
    const auto made = run_command("echo " + shell_quote(sql) +
                                  " | timeout -s TERM 60 isql-fb -q -b -user SYSDBA 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
    ASSERT_TRUE(fs::exists(second));
    cases.push_back({"a continuation file named \"dados (2)\"", first, 4096});
  }
  for (const std::string& name :
       {std::string("x\n\tPage size\t\t1024\ny.fdb"), std::string("c\u00F3pia (7)\nz.fdb")}) {
    const fs::path copy = m_dir / name;
    fs::copy_file(embedded_db("sample_8k.fdb"), copy);
    cases.push_back({"a path holding a line break", copy.string(), 8192});
  }
  {
    // The tool's own text then holds the title and the table too, so the
    // tables are those of the same database at a plain path.
    const fs::path folder = m_dir / "x\nAnalyzing database pages ...\nT (128)\ny";
    fs::create_directory(folder);
    fs::copy_file(embedded_db("sample_8k.fdb"), folder / "s.fdb");
    fs::copy_file(embedded_db("sample_8k.fdb"), m_dir / "plain.fdb");
    cases.push_back({"a path holding the pages title and a table header",
                     (folder / "s.fdb").string(), 8192, (m_dir / "plain.fdb").string()});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + ": " + c.database);
    const std::vector<std::string> want =
        tool_tables(c.tables_of.empty() ? c.database : c.tables_of);
    ASSERT_FALSE(want.empty());
    const json report = selftest(c.database);
    ASSERT_TRUE(report.is_object());
    std::vector<std::string> got;
    for (const json& table : report.at("tables")) got.push_back(table.at("name"));
    EXPECT_EQ(got, want);

    EXPECT_EQ(report.at("pageSize"), c.page_size);
    std::vector<std::string> page_sizes;
    for (const json& entry : report.at("header"))
      if (entry.at(0) == "Page size") page_sizes.push_back(entry.at(1));
    EXPECT_EQ(page_sizes, std::vector<std::string>{std::to_string(c.page_size)});
    const std::uint64_t file_size = report.at("fileSize");
    const std::uint64_t pages = report.at("census").at("totalPages");
    EXPECT_EQ(pages * c.page_size, file_size - file_size % c.page_size);
  }
}

}  // namespace
}  // namespace kestrune::testing
