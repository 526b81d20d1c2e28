/*
 * Tests scan_duplicates against a fake client. The scan samples each chosen BLOB column with one
 * query that returns each value's octet length as text and a byte slice of it. It then pairs
 * columns whose values share both length and slice. The ScanDuplicates fixture scripts the answers
 * by exact SQL text, and it clears the recorded reports, prepared SQL and skipped list before
 * every scan, so looped cases never see each other's calls. Row helpers build the length-and-slice
 * cells. describe renders each DupPair as one string, so whole reports compare in a single
 * EXPECT_EQ.
 */
#include "analysis/duplicate_scan.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/cancel.hpp"
#include "fake_client_fixture.hpp"
#include "fbapi/database.hpp"
#include "fbapi/query.hpp"
#include "recording_sink.hpp"
#include "scripted_statements.hpp"

namespace kestrune::analysis {
namespace {

using namespace std::string_literals;
using fake::Row;
using testing::answer_by_text;
using testing::failing_statement;
using testing::SinkReport;

using Rows = std::vector<Row>;

// Builds the exact text the scan must prepare so answer_by_text can match it. The column is
// wrapped in double quotes without doubling inner quotes, so it fits only plain names; quoted
// names are spelled out by hand in StatementsAreBuiltWithQuotedNamesAndTheSlice. The length serves
// both as the substring count and the varchar size, e.g. offset 200 and length 24 give "from 200
// for 24) as varchar(24)".
std::string sample_sql(const std::string& table, const std::string& column, std::uint32_t offset,
                       std::uint32_t length) {
  const std::string c = "\"" + column + "\"";
  return fmt::format(
      "select cast(octet_length({}) as varchar(24)), cast(substring(cast({} as blob sub_type "
      "binary) from {} for {}) as varchar({}) character set octets) from \"{}\" where {} is not "
      "null",
      c, c, offset, length, length, table, c);
}

// Both result columns are described as nullable varchar of 24, matching the two cells each Row
// carries.
fake::StatementScript sampled(Rows rows) {
  return fake::answer({{testing::k_nullable_varchar, 24}, {testing::k_nullable_varchar, 24}},
                      std::move(rows));
}

// The length goes in as decimal text, the way the query's cast returns it, so the scan has to
// parse it back.
Row value(std::uint64_t length, std::string slice) { return {std::to_string(length), slice}; }

// `count` values of `length` bytes, each with its own slice.
Rows distinct_values(std::size_t count, std::uint64_t length, const std::string& tag) {
  Rows rows;
  // Appending the index keeps every slice unique, e.g. tag "b" with count 3 gives b0, b1, b2, so
  // these rows never match each other or another tag.
  for (std::size_t i = 0; i < count; ++i) rows.push_back(value(length, tag + std::to_string(i)));
  return rows;
}

// Concatenates the parts in order, which lets a case put its shared values ahead of its distinct
// filler.
Rows joined(std::initializer_list<Rows> parts) {
  Rows rows;
  for (const Rows& part : parts) rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

// Identical rows give one column duplicates within itself, and each copy is counted separately
// toward matched and redundant bytes.
Rows repeated(std::size_t count, const Row& row) { return Rows(count, row); }

// Format: column->alsoIn matched/total pct redundantBytes, e.g. "T.C0->T.C1 10/10 100 1000".
std::string describe(const DupPair& p) {
  return fmt::format("{}->{} {}/{} {} {}", p.column, p.alsoIn, p.matched, p.total, p.pct,
                     p.redundantBytes);
}

std::vector<std::string> describe_all(const DupReport& report) {
  std::vector<std::string> out;
  for (const auto& pair : report.pairs) out.push_back(describe(pair));
  return out;
}

class ScanDuplicates : public fake::FakeConnectionTest {
 protected:
  // Columns T.C0, T.C1, … largest first, each sampled as `samples` says.
  std::expected<DupReport, std::string> scan_columns(const std::vector<Rows>& samples,
                                                     DupScanLimits limits = {.min_bytes = 0}) {
    std::vector<BlobColumn> measured;
    std::map<std::string, fake::StatementScript> answers;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const std::string name = "C" + std::to_string(i);
      // Bytes of 1000 - i make C0 the largest, so the scan's largest-first order follows the index
      // and C0's report comes first.
      measured.push_back({.table = "T", .column = name, .count = 1, .bytes = 1000 - i, .avg = 0});
      // Keyed on the limits' slice, so a scan that prepared a different offset or length would
      // find no scripted answer.
      answers[sample_sql("T", name, limits.slice_start, limits.slice_length)] = sampled(samples[i]);
    }
    // Replaces any earlier script, so each call answers only for its own columns.
    state().statements = answer_by_text(std::move(answers));
    return scan(measured, limits);
  }

  // Clearing the recorder, prepared SQL and skipped list here makes every count checked after a
  // call belong to that call alone.
  std::expected<DupReport, std::string> scan(const std::vector<BlobColumn>& measured,
                                             const DupScanLimits& limits) {
    recorder.reports.clear();
    state().prepared_sql.clear();
    skipped.clear();
    return scan_duplicates(connection(), measured, limits, recorder.sink(), skipped);
  }

  std::vector<SkippedColumn> skipped;
};

TEST_F(ScanDuplicates, TakesTheLargestColumnsOfAtLeastTheMinimumSize) {
  const struct {
    const char* what;
    std::uint64_t columns, min_bytes;
    std::vector<std::uint64_t> bytes;
    std::vector<std::string> reports;
  } cases[] = {
      {"no column asked for", 0, 0, {500, 400}, {}},
      {"one column large enough", 6, 100, {500, 99}, {}},
      {"one column asked for", 1, 0, {500, 400}, {}},
      {"no column at all", 6, 0, {}, {}},
      {"stops at the number asked for",
       2,
       100,
       {500, 300, 200},
       {"Duplicação 1/2 · T.C0 (500 B)", "Duplicação 2/2 · T.C1 (300 B)"}},
      {"the minimum itself qualifies",
       6,
       300,
       {500, 300, 299},
       {"Duplicação 1/2 · T.C0 (500 B)", "Duplicação 2/2 · T.C1 (300 B)"}},
      {"no minimum takes empty columns",
       6,
       0,
       {5, 0},
       {"Duplicação 1/2 · T.C0 (5 B)", "Duplicação 2/2 · T.C1 (0 B)"}},
  };
  // Every statement answers with no rows, so no case can form a pair. The number of prepared
  // statements then equals the number of columns the scan chose.
  state().statements = [](const std::string&) { return sampled({}); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BlobColumn> measured;
    for (std::size_t i = 0; i < c.bytes.size(); ++i)
      measured.push_back({.table = "T", .column = "C" + std::to_string(i), .bytes = c.bytes[i]});
    const auto report = scan(measured, {.columns = c.columns, .min_bytes = c.min_bytes});
    ASSERT_TRUE(report.has_value()) << report.error();
    EXPECT_TRUE(report->pairs.empty());
    EXPECT_EQ(recorder.messages(), c.reports);
    // One statement per reported column: a column is never reported without being queried.
    EXPECT_EQ(state().prepared_sql.size(), c.reports.size());
  }
}

TEST_F(ScanDuplicates, StatementsAreBuiltWithQuotedNamesAndTheSlice) {
  // Sizes of 2 << 20 and 1 << 20 bytes appear in the reports as "2,0 MiB" and "1,0 MiB".
  const std::vector<BlobColumn> measured = {
      {.table = "Preço \"X\"", .column = "Nota \"A\"", .bytes = 2 << 20},
      {.table = "DOCS", .column = "CONTEUDO", .bytes = 1 << 20},
  };
  const struct {
    std::uint32_t offset, length;
    std::vector<std::string> sql;
  } cases[] = {
      {200,
       24,
       {"select cast(octet_length(\"Nota \"\"A\"\"\") as varchar(24)), "
        "cast(substring(cast(\"Nota \"\"A\"\"\" as blob sub_type binary) from 200 for 24) as "
        "varchar(24) character set octets) from \"Preço \"\"X\"\"\" where \"Nota \"\"A\"\"\" is "
        "not null",
        "select cast(octet_length(\"CONTEUDO\") as varchar(24)), "
        "cast(substring(cast(\"CONTEUDO\" as blob sub_type binary) from 200 for 24) as "
        "varchar(24) character set octets) from \"DOCS\" where \"CONTEUDO\" is not null"}},
      {1,
       7,
       {"select cast(octet_length(\"Nota \"\"A\"\"\") as varchar(24)), "
        "cast(substring(cast(\"Nota \"\"A\"\"\" as blob sub_type binary) from 1 for 7) as "
        "varchar(7) character set octets) from \"Preço \"\"X\"\"\" where \"Nota \"\"A\"\"\" is "
        "not null",
        "select cast(octet_length(\"CONTEUDO\") as varchar(24)), "
        "cast(substring(cast(\"CONTEUDO\" as blob sub_type binary) from 1 for 7) as "
        "varchar(7) character set octets) from \"DOCS\" where \"CONTEUDO\" is not null"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // Embedded double quotes are doubled inside the quoted identifiers, e.g. Nota "A" becomes
    // "Nota ""A""". The first column answers one row and the second none.
    state().statements =
        answer_by_text({{c.sql[0], sampled({value(9, "x")})}, {c.sql[1], sampled({})}});
    const auto report =
        scan(measured, {.min_bytes = 0, .slice_start = c.offset, .slice_length = c.length});
    ASSERT_TRUE(report.has_value()) << report.error();
    // The statements are prepared in largest-first order. A slice of 7 changes both the substring
    // count and the slice's varchar size, while the length cast stays varchar(24).
    EXPECT_EQ(state().prepared_sql, c.sql);
    EXPECT_EQ(recorder.messages(),
              (std::vector<std::string>{"Duplicação 1/2 · Preço \"X\".Nota \"A\" (2,0 MiB)",
                                        "Duplicação 2/2 · DOCS.CONTEUDO (1,0 MiB)"}));
  }
}

TEST_F(ScanDuplicates, ThreeColumnsReportAThirdEachAndNeverAHundred) {
  const auto report = scan_columns({{}, {}, {}});
  ASSERT_TRUE(report.has_value()) << report.error();
  ASSERT_EQ(recorder.reports.size(), 3u);
  // Each column's report is sent before it is sampled, so its percentage is its index over the
  // count: 0, 33.3…, 66.6…, never 100.
  const double expected[] = {0.0, 100.0 / 3.0, 200.0 / 3.0};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(recorder.reports[i].stage, "dup");
    ASSERT_TRUE(recorder.reports[i].pct.has_value());
    EXPECT_DOUBLE_EQ(*recorder.reports[i].pct, expected[i]);
    EXPECT_EQ(recorder.reports[i].msg,
              fmt::format("Duplicação {}/3 · T.C{} ({} B)", i + 1, i, 1000 - i));
  }
}

// The share of a column is the fraction of its counted values found in the other column. The
// higher share sets the direction and must be at least 5 %. Redundant bytes are the matched count
// times the length: ten copies of length 100 give 1000.
TEST_F(ScanDuplicates, PairsColumnsSharingLengthAndSlice) {
  const struct {
    const char* what;
    std::vector<Rows> samples;
    std::vector<std::string> pairs;
  } cases[] = {
      {"ten copies against one of four: the higher share is reported",
       {repeated(10, value(100, "same")),
        joined({{value(100, "same")}, distinct_values(3, 100, "b")})},
       {"T.C0->T.C1 10/10 100 1000"}},
      {"the higher share wins from the later column too",
       {joined({{value(100, "same")}, distinct_values(3, 100, "b")}),
        repeated(10, value(100, "same"))},
       {"T.C1->T.C0 10/10 100 1000"}},
      {"same length and slice match whatever the rest holds",
       {{value(5000, "abc")}, {value(5000, "abc")}},
       {"T.C0->T.C1 1/1 100 5000"}},
      {"different lengths never match", {{value(5000, "abc")}, {value(5001, "abc")}}, {}},
      {"slices are compared as fetched: blanks and zero bytes count",
       {{value(10, "ab "), value(10, "\0\xff"s)}, {value(10, "ab"), value(10, "\0\xff"s)}},
       {"T.C0->T.C1 1/2 50 10"}},
      {"exactly 5 % is kept",
       {joined({{value(7, "x")}, distinct_values(19, 7, "a")}),
        joined({{value(7, "x")}, distinct_values(99, 7, "b")})},
       {"T.C0->T.C1 1/20 5 7"}},
      {"4.99 % is dropped",
       {joined({repeated(499, value(7, "x")), distinct_values(9501, 7, "a")}),
        joined({{value(7, "x")}, distinct_values(99, 7, "b")})},
       {}},
      {"equal shares keep the earlier column's direction",
       {{value(9, "x"), value(9, "x"), value(9, "p"), value(9, "q")},
        {value(9, "x"), value(9, "r")}},
       {"T.C0->T.C1 2/4 50 18"}},
      {"empty slices and NULL cells are not counted",
       {{value(100, "s"),
         value(100, "s"),
         value(100, ""),
         {std::nullopt, "s"},
         {"100", std::nullopt}},
        {value(100, "s"), value(100, "t"), value(100, "u")}},
       {"T.C0->T.C1 2/2 100 200"}},
      {"a column of empty slices matches nothing",
       {{value(100, ""), value(100, "")}, {value(100, ""), value(100, "s")}},
       {}},
      {"a length that is not a number reads as 0 and still counts",
       {{{"abc", "s"}}, {value(0, "s"), value(5, "t")}},
       {"T.C0->T.C1 1/1 100 0"}},
      {"one pair per two columns, largest redundant bytes first",
       {repeated(3, value(10, "small")),
        repeated(2, value(1000, "big")),
        {value(1000, "big"), value(10, "small")}},
       {"T.C1->T.C2 2/2 100 2000", "T.C0->T.C2 3/3 100 30"}},
  };
  // Worked cases follow. "exactly 5 %": 1 of C0's 20 values matches, which is 5 % and is kept,
  // while 499 of 10,000 is 4.99 % and is dropped. "equal shares": C0 has x,x,p,q, so 2/4 = 50 %,
  // and C1 has x,r, so 1/2 = 50 %; the tie keeps C0->C1 with 2 × 9 = 18 bytes. In the last case C0
  // and C1 share nothing, and the pairs are sorted by redundant bytes, 2000 before 30.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto report = scan_columns(c.samples);
    ASSERT_TRUE(report.has_value()) << report.error();
    EXPECT_EQ(describe_all(*report), c.pairs);
    expect_only_connection_held();
  }
}

TEST_F(ScanDuplicates, CancellationIsSeenBeforeEachColumnAndOnEveryFetchedRow) {
  // Fetches of the scan: the first column's rows and its end, then the
  // second column's one row and its end.
  const struct {
    const char* what;
    std::optional<int> at_report;  // the request comes with this report (0: before the call)
    std::optional<int> at_fetch;   // or while the library answers this fetch
    Rows first_column;
    bool cancelled;
    int fetches;
    std::size_t reports;
  } cases[] = {
      {"requested before the call", 0, {}, {value(1, "a")}, true, 0, 0},
      {"requested at the first column's report: its first row stops it",
       1,
       {},
       {value(1, "a"), value(1, "b")},
       true,
       1,
       1},
      {"values shorter than the slice, never counted",
       {},
       5000,
       repeated(100000, value(150, "")),
       true,
       5000,
       1},
      {"NULL values, never counted", {}, 3, repeated(100000, {std::nullopt, "x"}), true, 3, 1},
      {"counted values", {}, 40000, distinct_values(100000, 1, "v"), true, 40000, 1},
      {"requested at the last column's report", 2, {}, {value(1, "a")}, true, 3, 2},
      {"the last column's last row", {}, 3, {value(1, "a")}, true, 3, 2},
      {"requested after the last row: the scan completes", {}, 4, {value(1, "a")}, false, 4, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The flag and fetch counter are reset per case. With at_report 0 the request precedes the
    // call, so nothing is prepared, fetched or reported.
    clear_cancellation();
    state().calls.fetch = 0;
    if (c.at_report == 0) request_cancellation();
    // Fires when the report count reaches at_report. Report 2 is the second column's, sent after
    // the first column's row and end fetch, so cancelling there stops at fetch 3.
    recorder.on_report = [&](const SinkReport&) {
      if (c.at_report && recorder.reports.size() == static_cast<std::size_t>(*c.at_report))
        request_cancellation();
    };
    // An empty at_fetch never equals a fetch number, so those cases cancel only through reports.
    state().on_fetch = [&](int fetch) {
      if (fetch == c.at_fetch) request_cancellation();
    };
    // The second column always holds one row. Fetch 3 is its row and fetch 4 its end, so a request
    // at fetch 4 comes too late and the scan completes. Values never counted, whether too short or
    // NULL, still stop at the fetch that saw the request.
    const auto report = scan_columns({c.first_column, {value(1, "z")}});
    if (c.cancelled) {
      ASSERT_FALSE(report.has_value());
      // Cancellation ends the scan with this fixed error text instead of a partial report.
      EXPECT_EQ(report.error(), "cancelado");
    } else {
      EXPECT_TRUE(report.has_value()) << report.error();
    }
    EXPECT_EQ(state().calls.fetch, c.fetches);
    EXPECT_EQ(recorder.reports.size(), c.reports);
    EXPECT_EQ(state().prepared_sql.size(), c.reports);
    expect_only_connection_held();
  }
}

TEST_F(ScanDuplicates, QueryFailureOnALostConnectionEndsTheScanWithItsText) {
  const struct {
    const char* entry_point;
    int after_calls;
    const char* error;
  } cases[] = {
      {"isc_dsql_prepare", 0, "prepare: connection lost"},
      // After one row has been entered.
      {"isc_dsql_fetch", 1, "fetch: connection lost"},
  };
  const std::vector<BlobColumn> measured = {{.table = "T", .column = "C0", .bytes = 3},
                                            {.table = "T", .column = "C1", .bytes = 2},
                                            {.table = "T", .column = "C2", .bytes = 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry_point);
    // C1 fails, and the probe query also fails. The scan then treats the connection as gone and
    // returns C1's error text, and C2 is never prepared.
    state().statements = answer_by_text({
        {sample_sql("T", "C0", 200, 24), sampled({value(1, "a")})},
        {sample_sql("T", "C1", 200, 24),
         failing_statement(c.entry_point, "connection lost", c.after_calls)},
        {sample_sql("T", "C2", 200, 24), sampled({value(1, "a")})},
        {std::string(fbapi::k_probe_sql), failing_statement("isc_dsql_prepare", "lost")},
    });
    // With after_calls 1 the fetch failure comes after one row has been read.
    const auto report = scan(measured, {.min_bytes = 0});
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error(), c.error);
    EXPECT_EQ(recorder.reports.size(), 2u);
    // The probe is prepared right after the failing column, which shows the scan checks the
    // connection before it decides between ending and skipping.
    EXPECT_EQ(state().prepared_sql, (std::vector<std::string>{sample_sql("T", "C0", 200, 24),
                                                              sample_sql("T", "C1", 200, 24),
                                                              std::string(fbapi::k_probe_sql)}));
    expect_only_connection_held();
  }
}

TEST_F(ScanDuplicates, ColumnFailingOnAConnectionThatStillAnswersIsLeftOutWithAReport) {
  const struct {
    const char* entry_point;
    int after_calls;
    const char* report;
  } cases[] = {
      {"isc_dsql_prepare", 0, "Duplicação 2/3 · T.C1 ignorada: prepare: string right truncation"},
      // After one row has been entered: that row is dropped with the column.
      {"isc_dsql_fetch", 1, "Duplicação 2/3 · T.C1 ignorada: fetch: string right truncation"},
  };
  const std::vector<BlobColumn> measured = {{.table = "T", .column = "C0", .bytes = 3},
                                            {.table = "T", .column = "C1", .bytes = 2},
                                            {.table = "T", .column = "C2", .bytes = 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry_point);
    // These rows would pair with C0 and C2 if they were kept. Failing after one fetched row shows
    // that the rows already read are discarded with the column.
    fake::StatementScript failing = sampled({value(1, "a"), value(1, "a")});
    failing.fails_at = c.entry_point;
    failing.failure = fake::failing(335544321, {"string right truncation"}, c.after_calls);
    // Here the probe answers, so C1 is reported as left out and the scan goes on to C2.
    state().statements = answer_by_text({
        {sample_sql("T", "C0", 200, 24), sampled({value(1, "a"), value(2, "b")})},
        {sample_sql("T", "C1", 200, 24), failing},
        {sample_sql("T", "C2", 200, 24), sampled({value(1, "a")})},
        {std::string(fbapi::k_probe_sql), sampled({value(1, "1")})},
    });
    const auto report = scan(measured, {.min_bytes = 0});
    ASSERT_TRUE(report.has_value()) << report.error();
    // The left-out column pairs with nothing; the others still pair.
    EXPECT_EQ(describe_all(*report), std::vector<std::string>{"T.C2->T.C0 1/1 100 1"});
    EXPECT_EQ(recorder.messages(), (std::vector<std::string>{
                                       "Duplicação 1/3 · T.C0 (3 B)", "Duplicação 2/3 · T.C1 (2 B)",
                                       c.report, "Duplicação 3/3 · T.C2 (1 B)"}));
    // The left-out report repeats the percentage of the column's own report rather than advancing
    // it.
    EXPECT_EQ(recorder.reports[2].pct, recorder.reports[1].pct);
    expect_only_connection_held();
  }
}

}  // namespace
}  // namespace kestrune::analysis
