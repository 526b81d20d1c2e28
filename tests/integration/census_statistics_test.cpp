// Real databases after the clean-ups that release pages (a delete and a
// sweep, a dropped table, a BLOB rewritten while an older transaction held
// on to its versions) and a fresh one: the census's data, index, BLOB,
// pointer and index-root pages are what the statistics tool lists for every
// table, system tables included, and the released pages count as free.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/database_files.hpp"
#include "analysis/local_file.hpp"
#include "analysis/page_types.hpp"
#include "command_output.hpp"
#include "test_env.hpp"

namespace kestrune::testing {
namespace {

namespace fs = std::filesystem;

// What the statistics tool lists, summed over every table and index.
struct ToolPages {
  std::uint64_t tables = 0;
  std::uint64_t pointer = 0;
  std::uint64_t data = 0;
  std::uint64_t index = 0;
  std::uint64_t blob = 0;
  std::uint64_t deepest_index = 0;
};

// A table's data pages are its "Data pages" and, for records longer than a
// page, its "Big record pages"; an index's pages are its leaf buckets and the
// levels above them.
ToolPages tool_pages(const std::string& statistics) {
  static const std::regex table_line(R"(^\S.* \(\d+\)$)");
  static const std::regex figure(
      R"((Pointer pages|Data pages|Big record pages|blob pages): (\d+))");
  static const std::regex index_shape(R"(depth: (\d+), leaf buckets: (\d+))");
  ToolPages pages;
  std::istringstream lines(statistics);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, table_line)) ++pages.tables;
    if (std::regex_search(line, m, index_shape)) {
      const std::uint64_t depth = std::stoull(m[1]);
      pages.index += std::stoull(m[2]) + depth - 1;
      pages.deepest_index = std::max(pages.deepest_index, depth);
    }
    if (!std::regex_search(line, m, figure)) continue;
    const std::uint64_t value = std::stoull(m[2]);
    if (m[1] == "Pointer pages") pages.pointer += value;
    if (m[1] == "blob pages") pages.blob += value;
    if (m[1] == "Data pages" || m[1] == "Big record pages") pages.data += value;
  }
  return pages;
}

using PagesByKey = std::map<std::string, std::uint64_t>;

std::uint64_t pages_of(const PagesByKey& pages, const std::string& key) {
  const auto found = pages.find(key);
  return found == pages.end() ? 0 : found->second;
}

// The pages of `files` by their first byte alone.
PagesByKey type_bytes(const std::vector<std::string>& files,
                      std::uint64_t page_size) {
  PagesByKey by_key;
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string page(page_size, '\0');
    while (in.read(page.data(), static_cast<std::streamsize>(page_size)))
      ++by_key[analysis::page_type_key(static_cast<std::uint8_t>(page[0]))];
  }
  return by_key;
}

std::string rows_of(std::uint64_t rows) {
  return "set term ^; execute block as declare i integer = 0; begin while (i < " +
         std::to_string(rows) + ") do begin ";
}
constexpr const char* k_end_rows = " i = i + 1; end end^ set term ;^ commit;";

struct Case {
  const char* what;
  std::uint32_t page_size;
  bool two_files;
  std::string sql;
  bool sweep;
  bool releases;
};

const Case& delete_and_sweep() {
  static const Case c{"a delete and a sweep", 8192, false,
                      "create table big (id integer not null primary key, s varchar(40)); "
                      "commit; " +
                          rows_of(20000) + "insert into big values (:i, uuid_to_char(gen_uuid()));" +
                          k_end_rows + " delete from big; commit;",
                      true, true};
  return c;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"a fresh database", 8192, false,
       "create table t (id integer not null primary key, s varchar(40)); commit;", false, false},
      delete_and_sweep(),
      {"a dropped table", 16384, false,
       "create table doomed (id integer not null primary key, s varchar(40), b blob sub_type "
       "text); create index doomed_s on doomed (s); commit; " +
           rows_of(5000) +
           "insert into doomed values (:i, uuid_to_char(gen_uuid()), iif(mod(:i, 10) = 0, "
           "rpad('', 20000, uuid_to_char(gen_uuid())), null));" +
           k_end_rows + " drop table doomed; commit;",
       false, true},
      // Each rewrite makes a new BLOB; the versions that hold the old ones
      // stay while the block's own transaction is active, and the sweep
      // releases them all.
      {"a BLOB rewritten 40 times, on two files", 4096, true,
       "create table t (id integer, b blob sub_type text); commit; insert into t values (1, "
       "'start'); commit; " +
           rows_of(40) +
           "in autonomous transaction do update t set b = b || rpad('', 16000, "
           "uuid_to_char(gen_uuid()));" +
           k_end_rows,
       true, true},
      // Past the pages that the first inventory page covers (32544 of 4 KiB),
      // into the continuation file; each row spans eight pages.
      {"two thirds of 4400 long rows deleted and swept, on two files", 4096, true,
       "create table wide (id integer, s varchar(32000)); commit; " + rows_of(4400) +
           "insert into wide values (:i, rpad('', 32000, uuid_to_char(gen_uuid())));" +
           k_end_rows + " delete from wide where mod(id, 3) > 0; commit;",
       true, true},
  };
  return all;
}

class CensusAgainstStatistics : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run_command("command -v isql-fb gfix fbstat >/dev/null").status != 0)
      KESTRUNE_MISSING("isql-fb, gfix or fbstat not found");
    std::string pattern = (fs::temp_directory_path() / "kestrune-released-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(m_dir, ignored);
  }

  // Runs a command of the engine's tools (`tool`: the prefix of another
  // engine's own); fails the test when it fails.
  std::string tool_run(const std::string& tool, const std::string& command,
                       const std::string& input = "") {
    std::string line = "timeout -s TERM 300 " + tool + " " + command + " 2>&1";
    if (!input.empty()) line = "printf '%s\\n' " + shell_quote(input) + " | " + line;
    const auto result = run_command(line);
    EXPECT_EQ(result.status, 0) << command << ": " << result.out;
    return result.out;
  }

  // Makes the database of `c` with the tools of `server` (none: the host's
  // embedded engine), then compares its census with the tool's statistics.
  void check(const Case& c, const std::string& name, const TestServer* server = nullptr) {
    SCOPED_TRACE(c.what);
    const std::string tool = server ? server->tool() : "";
    // The engine's path; a database of another engine is made in its root and copied out.
    const std::string made =
        server ? server_copies(*server).place(name) : (m_dir / name).string();
    const std::string create = "create database '" + made + "' page_size " +
                               std::to_string(c.page_size) +
                               (c.two_files ? " length 400 file '" + made + "2'" : "") + "; ";
    tool_run(tool, "isql-fb -q -b -user SYSDBA", create + c.sql);
    if (c.sweep) tool_run(tool, "gfix -sweep -user SYSDBA " + shell_quote(made));
    const ToolPages expected =
        tool_pages(tool_run(tool, "fbstat -a -r -s -user SYSDBA " + shell_quote(made)));
    ASSERT_GT(expected.tables, 0u);
    // Above the leaves the statistics give the depth alone, which counts
    // every page only while the root is the one page above them.
    ASSERT_LE(expected.deepest_index, 2u);

    std::string first = made;
    if (server) {
      first = (m_dir / name).string();
      const auto copied =
          run_command(tool + " cat " + shell_quote(made) + " >" + shell_quote(first));
      ASSERT_EQ(copied.status, 0) << made;
    }
    const auto files = analysis::check_local_database(first);
    ASSERT_TRUE(files) << files.error();
    EXPECT_EQ(files->size(), c.two_files ? 2u : 1u);
    const auto outcome = analysis::run_local_file_step(
        *files, true, c.page_size, [](std::string_view, std::optional<double>, std::string) {});
    ASSERT_TRUE(outcome) << outcome.error();
    ASSERT_TRUE(outcome->census);
    PagesByKey census;
    for (const auto& row : outcome->census->rows) census[row.key] = row.pages;

    EXPECT_EQ(pages_of(census, "data"), expected.data);
    EXPECT_EQ(pages_of(census, "index"), expected.index);
    EXPECT_EQ(pages_of(census, "blob"), expected.blob);
    EXPECT_EQ(pages_of(census, "pointer"), expected.pointer);
    EXPECT_EQ(pages_of(census, "index_root"), expected.tables);
    EXPECT_EQ(pages_of(census, "header"), files->size());
    const PagesByKey by_type_byte = type_bytes(*files, c.page_size);
    if (c.releases) {
      EXPECT_GT(pages_of(by_type_byte, "data") + pages_of(by_type_byte, "index") +
                    pages_of(by_type_byte, "blob"),
                expected.data + expected.index + expected.blob)
          << "released pages keep their type byte";
    } else {
      EXPECT_EQ(census, by_type_byte) << "a fresh database has no released page";
    }
  }

  fs::path m_dir;
};

TEST_F(CensusAgainstStatistics, InUsePagesAreTheToolsAndReleasedOnesAreFree) {
  for (std::size_t i = 0; i < cases().size(); ++i)
    check(cases()[i], "db" + std::to_string(i) + ".fdb");
}

// On-disk structure 13, made by the Firebird 4 engine in its root.
TEST_F(CensusAgainstStatistics, Firebird4DatabaseAfterADeleteAndASweep) {
  KESTRUNE_REQUIRE_TEST_SERVER(k_firebird4_server);
  check(delete_and_sweep(), "released.fdb", &k_firebird4_server);
}


}  // namespace
}  // namespace kestrune::testing
