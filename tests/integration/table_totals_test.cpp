/*
 * Checks that the per-table byte totals from run_analysis match what Firebird's fbstat prints for
 * the same database copy, across five test databases. tool_figures turns the tool's text into page
 * counts and BLOB lengths for each table. census_bytes adds up the census rows of chosen kinds.
 * For each table, the data bytes, BLOB bytes and total are checked against the tool's figures. The
 * sum over all tables must also fit within the census's data, index and BLOB pages and within the
 * file size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "analysis/run_analysis.hpp"
#include "command_output.hpp"
#include "test_env.hpp"

namespace kestrune::analysis {
namespace {

using kestrune::testing::embedded_db;
using kestrune::testing::run_command;
using kestrune::testing::shell_quote;

// What Firebird's own statistics tool prints of one table.
struct ToolFigures {
  // Filled from the table's "Data pages:" line, or left at 0 when the tool printed none for that
  // table.
  std::uint64_t data_pages = 0;
  // A present 0 is different from absent: the test reads it as BLOBs that the tool found but that
  // take no BLOB pages.
  std::optional<std::uint64_t> blob_pages;  // absent without a "Blobs:" line
  // The "total length" figure of the "Blobs:" line; it is only used when blob_pages is absent.
  std::uint64_t blob_length = 0;
};

// Runs fbstat -a -r with stderr merged and a 120 s timeout. A header line starts a table, and the
// "Data pages" and "Blobs" lines that follow fill it in until the next header. Lines before the
// first header are skipped because current is still null.
std::map<std::string, ToolFigures> tool_figures(const std::string& database) {
  const auto result = run_command("timeout 120 fbstat -a -r " + shell_quote(database) + " 2>&1");
  EXPECT_EQ(result.status, 0) << result.out;
  // A header is text starting at the margin and ending in a number in parentheses, such as "T2
  // (129)", optionally followed by spaces. Indented detail lines never match because of the
  // leading \S.
  static const std::regex table_line(R"(^(\S.*) \(\d+\)\s*$)");
  // regex_search finds the figure anywhere in the line, but only when a comma follows the number.
  static const std::regex data_line(R"(Data pages: (\d+),)");
  static const std::regex blob_line(R"(Blobs: \d+, total length: (\d+), blob pages: (\d+))");
  std::map<std::string, ToolFigures> tables;
  ToolFigures* current = nullptr;
  std::istringstream lines(result.out);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, m, table_line)) {
      // operator[] creates the entry with default figures, so a table with only a header reads as
      // 0 data pages. A repeated name reuses its entry, and later lines overwrite it.
      current = &tables[m[1]];
    } else if (current && std::regex_search(line, m, data_line)) {
      current->data_pages = std::stoull(m[1]);
    } else if (current && std::regex_search(line, m, blob_line)) {
      current->blob_length = std::stoull(m[1]);
      current->blob_pages = std::stoull(m[2]);
    }
  }
  return tables;
}

// Adds the bytes of every census row whose key equals one of the keys. A key listed twice counts
// its rows twice, and an empty list gives 0.
std::uint64_t census_bytes(const Census& census, std::initializer_list<std::string_view> keys) {
  std::uint64_t bytes = 0;
  for (const auto& row : census.rows)
    for (const auto key : keys)
      if (row.key == key) bytes += row.bytes;
  return bytes;
}

// Every test database, one of them holding only BLOBs small enough to stay
// on data pages: their length is inside the data pages already, and the
// totals must not count it again.
TEST(TableTotals, NeverExceedTheFilesPagesAndFollowTheStatisticsOfEachTable) {
  // Only small_blobs_8k.fdb carries the flag, so only it must show a table whose BLOBs take no
  // BLOB pages.
  const struct {
    const char* name;
    bool blobs_on_data_pages_only;
  } databases[] = {
      {"employee.fdb", false},   {"sample_4k.fdb", false},     {"sample_8k.fdb", false},
      {"sample_16k.fdb", false}, {"small_blobs_8k.fdb", true},
  };
  for (const auto& db : databases) {
    SCOPED_TRACE(db.name);
    KESTRUNE_REQUIRE_DB(db.name);
    const std::string path = embedded_db(db.name);
    // Read before the run: the embedded engine holds the file per process.
    const auto tool = tool_figures(path);

    // Turns census and blobs on so that the report carries the census and the measured BLOB
    // payloads. The progress callback passed below discards every event.
    Params params;
    params.database = path;
    params.user = "SYSDBA";
    params.password = kestrune::testing::server_password();
    params.census = true;
    params.blobs = true;
    const auto report =
        run_analysis(params, [](std::string_view, std::optional<double>, std::string) {});
    ASSERT_TRUE(report.has_value()) << report.error();
    ASSERT_TRUE(report->census.has_value());
    ASSERT_TRUE(report->fileSize.has_value());

    std::uint64_t sum = 0;
    bool small_blobs_seen = false;
    for (const auto& table : report->tables) {
      SCOPED_TRACE(table.name);
      sum += table.totalBytes;
      // Each table the analysis reports must be in the tool's listing; otherwise the ASSERT ends
      // the test for this database.
      ASSERT_TRUE(tool.contains(table.name));
      const ToolFigures& t = tool.at(table.name);
      // With 12 data pages and 8192-byte pages, for example, dataBytes must be 98304.
      EXPECT_EQ(table.dataBytes, t.data_pages * report->pageSize);
      // With a "Blobs:" line this is the tool's BLOB page count times the page size, so 0 pages
      // gives 0 bytes. Without that line it is the larger of the tool's total length and the
      // measured payload.
      EXPECT_EQ(table.blobBytes, t.blob_pages ? *t.blob_pages * report->pageSize
                                              : std::max(t.blob_length, table.blobPayload));
      EXPECT_EQ(table.totalBytes, table.dataBytes + table.indexBytes + table.blobBytes);
      // The optional compares equal to 0 only when the "Blobs:" line was printed with zero BLOB
      // pages, while the analysis still measured a payload.
      if (t.blob_pages == 0u && table.blobPayload > 0) small_blobs_seen = true;
    }
    if (db.blobs_on_data_pages_only) {
      EXPECT_TRUE(small_blobs_seen) << "measured BLOBs without BLOB pages";
    }
    // Only data, index and BLOB pages are summed, so the census's other page kinds cannot hide a
    // total that counts BLOB bytes twice.
    const std::uint64_t pages = census_bytes(*report->census, {"data", "index", "blob"});
    EXPECT_LE(sum, pages) << "sum of table totals against data + index + BLOB pages";
    EXPECT_LE(sum, *report->fileSize);
  }
}

}  // namespace
}  // namespace kestrune::analysis
