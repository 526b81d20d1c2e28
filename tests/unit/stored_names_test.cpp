/*
 * Tests check that take_stored_names rewrites, in place, the table and index names parsed from
 * gstat text with the names a fake connection returns for the stored-names query. They also check
 * that a failing query leaves the parsed names as they were and returns an error carrying the
 * driver's message. Each test parses a fixture, scripts the statement answers through state(),
 * then passes the connection and the parsed vectors to take_stored_names.
 */
#include "analysis/stored_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/gstat.hpp"
#include "fake_client_fixture.hpp"
#include "fixture_text.hpp"
#include "scripted_statements.hpp"

namespace kestrune::analysis {
namespace {

using fake::Row;
using testing::answer_by_text;
using testing::failing_statement;
using testing::k_stored_names_sql;
using testing::stored_names;

// Builds long names from multi-byte pieces, so a name's length in bytes differs from its count of
// characters.
std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// U+1F600 takes four bytes in UTF-8, so 63 copies make a 252-byte name.
const std::string k_emoji = "\U0001F600";

// Flattens to names so that whole vectors compare with one EXPECT_EQ, in their parsed order.
std::vector<std::string> names_of(const std::vector<TableStats>& tables) {
  std::vector<std::string> out;
  for (const auto& t : tables) out.push_back(t.name);
  return out;
}

// The table prefix makes an index name taken from the wrong table show up as a mismatch.
std::vector<std::string> names_of(const std::vector<IndexStats>& indexes) {
  std::vector<std::string> out;
  for (const auto& i : indexes) out.push_back(i.table + "/" + i.name);
  return out;
}

using StoredNames = fake::FakeConnectionTest;

// The statistics of Firebird 4.0 (tests/unit/fixtures) with an index header
// the tool cut short, and the names as the database stores them: names are
// stored padded with blanks, and the statistics number an index one less
// than the database.
TEST_F(StoredNames, EveryTableAndIndexTakesTheNameStoredUnderItsNumbers) {
  // The second case expects printed_index to stay, so printed_index is the name the cut header
  // parses to: 60 emoji, a replacement character and "...".
  const std::string whole_index = repeated(k_emoji, 63);
  const std::string printed_index = repeated(k_emoji, 60) + "\uFFFD...";
  // Rows hold table number, table name, index number and index name. Expected names show blanks
  // trimmed but not newlines: "T1   " becomes T1, whole_index plus two blanks becomes whole_index,
  // and "J\n" keeps its newline.
  const std::vector<Row> names_of_t1_indexes = {
      {"128", "T1   ", "1", "J\n"},
      {"128", "T1", "2", "X (1)\n Primary pointer page:\nZ"},
      {"128", "T1", "3", "K (1)\n    Primary pointer page: 1, Index root page: 2\nL"},
      {"128", "T1", "4", whole_index + "  "},
  };
  // In the second case, index 5's name also begins with the 60 emoji of the printed prefix, so two
  // stored names fit and the printed name is kept.
  const struct {
    const char* what;
    std::vector<Row> extra_rows;
    std::string cut_index_becomes;
  } cases[] = {
      {"the one index that starts as printed", {}, whole_index},
      {"two that do: the printed name stays",
       {{"128", "T1", "5", repeated(k_emoji, 62) + "x"}},
       printed_index},
  };
  // Each case parses the fixture again because the previous case rewrote stats in place.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GstatStats stats = parse_gstat(testing::fixture_text("fb4_line_break_names.txt"), 8192);
    // A fresh copy, so one case's extra rows never reach the next.
    std::vector<Row> rows = names_of_t1_indexes;
    rows.insert(rows.end(), c.extra_rows.begin(), c.extra_rows.end());
    // The table numbered 130 in the text is stored as "RENAMED" and 131's
    // number is no longer there: they were renamed and dropped between the
    // statistics and the attachment.
    for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
             {"129", "T2"},
             {"130", "RENAMED"},
             {"132", "X (1)\n Primary pointer page:\nY"},
             {"133", "T (1)\n Primary pointer page:\nX"},
             {"134", "E\n\nF"},
             {"135", "\nA"},
             {"136", "    Index X (1)\nY"},
             {"137", "X (2)\n    Primary pointer page: 1, Index root page: 2\nY"},
             {"138", "    Index Q (1)\n\tDepth: 1, leaf buckets: 1, nodes: 1\nW"},
             {"139", "T2x\n\tAverage node length: 1.00, total dup: 99999, max dup: 9"}}) {
      // Table rows with no index; names that look like gstat lines, with blanks, tabs and
      // newlines, must come back verbatim.
      rows.push_back({id, name, std::nullopt, std::nullopt});
    }
    // IX_RENAMED does not appear among the expected indexes, so a stored index adds no entry of
    // its own.
    rows.push_back({"129", "T2", "1", "IX_T2"});
    rows.push_back({"130", "RENAMED", "1", "IX_RENAMED"});
    // The fake answers only the stored-names SQL text, with these rows.
    state().statements = answer_by_text({{std::string(k_stored_names_sql), stored_names(rows)}});

    const auto named = take_stored_names(connection(), stats.tables, stats.indexes);
    // Stops this case before comparing names when the call failed, printing its error.
    ASSERT_TRUE(named.has_value()) << named.error();
    EXPECT_EQ(names_of(stats.tables),
              (std::vector<std::string>{
                  "\nA", "    Index Q (1)\n\tDepth: 1, leaf buckets: 1, nodes: 1\nW",
                  "    Index X (1)\nY", "E\n\nF", "T (1)\n Primary pointer page:\nX", "T1",
                  "RENAMED", "T2", "T2x\n\tAverage node length: 1.00, total dup: 99999, max dup: 9",
                  "X (1)\n Primary pointer page:\nY",
                  "X (2)\n    Primary pointer page: 1, Index root page: 2\nY", "ZZ\n"}));
    EXPECT_EQ(names_of(stats.indexes),
              (std::vector<std::string>{
                  "T1/J\n", "T1/K (1)\n    Primary pointer page: 1, Index root page: 2\nL",
                  "T1/X (1)\n Primary pointer page:\nZ", "T1/" + c.cut_index_becomes, "T2/IX_T2"}));
    expect_only_connection_held();
  }
}

TEST_F(StoredNames, QueryFailureLeavesTheNamesOfTheTextWithItsMessage) {
  GstatStats stats = parse_gstat(testing::fixture_text("fb3_line_break_names.txt"), 8192);
  // Copied before the call, so the comparison shows whether the failed call changed anything.
  const GstatStats before = stats;
  state().statements = answer_by_text(
      {{std::string(k_stored_names_sql), failing_statement("isc_dsql_fetch", "connection lost")}});
  const auto named = take_stored_names(connection(), stats.tables, stats.indexes);
  ASSERT_FALSE(named.has_value());
  // Only containment is required, so the error may wrap the driver's message in more text.
  EXPECT_NE(named.error().find("connection lost"), std::string::npos) << named.error();
  // No partial rename may remain: every table and index keeps the name parsed from the text.
  EXPECT_EQ(names_of(stats.tables), names_of(before.tables));
  EXPECT_EQ(names_of(stats.indexes), names_of(before.indexes));
  expect_only_connection_held();
}

}  // namespace
}  // namespace kestrune::analysis
