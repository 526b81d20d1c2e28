// The duplicate scan reading each value's slice through the BLOB calls of a
// stand-in library that has them: the slice itself, its failures, and when
// the scan takes this road rather than the substring statement.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/cancel.hpp"
#include "analysis/duplicate_scan.hpp"
#include "fake_client_fixture.hpp"
#include "fbapi/blob_slice.hpp"
#include "fbapi/database.hpp"
#include "fbapi/query.hpp"
#include "recording_sink.hpp"
#include "scripted_statements.hpp"

namespace kestrune::analysis {
namespace {

using namespace std::string_literals;
using fake::Row;
using testing::answer_by_text;

using Rows = std::vector<Row>;
using Segments = std::vector<std::string>;

// Column type code that the id statements' answers give their second, 8-byte column, which carries
// the BLOB id or NULL.
constexpr std::int16_t k_nullable_blob = 521;
const std::string k_stored_bytes_bpb = "\x01\x02\x01\x00"s;

// The 8-byte id the stand-in knows BLOB number n by.
std::string blob_id(std::uint32_t n) {
  std::string id(8, '\0');
  // Only bytes 4 to 7 carry n, lowest byte first, and the first four bytes stay zero: for n = 258,
  // byte 4 is 2 and byte 5 is 1.
  for (int i = 0; i < 4; ++i) id[4 + i] = static_cast<char>((n >> (8 * i)) & 0xff);
  return id;
}

class BlobCallsTest : public fake::FakeConnectionTest {
 protected:
  explicit BlobCallsTest(std::string database = "db")
      : FakeConnectionTest(fake::k_library_with_blob_calls_path, std::move(database)) {}

  // Dereferences the library's BLOB calls without a check, so it holds only for fixtures built on
  // the library that has them.
  fbapi::BlobCalls calls() { return *client().blob_calls(); }

  // Every test ends here: a read or a scan must have closed each BLOB it opened, leaving nothing
  // held but the connection.
  void expect_nothing_but_the_connection_held() {
    EXPECT_EQ(state().open_blobs, 0);
    expect_only_connection_held();
  }
};

using ReadBlobSlice = BlobCallsTest;

// Positions are 1-based: from 5 for 4 in abcdefghij is efgh, and with the length unknown the read
// stops at byte 8, the slice's last. A value that ends first cuts the slice short (abcdefg gives
// efg), and an empty value or an empty segment gives empty text.
TEST_F(ReadBlobSlice, GivesTheBytesFromTheStartForTheLength) {
  const std::string long_value = std::string(20000, 'x') + "alvo" + std::string(20000, 'y');
  const struct {
    const char* what;
    Segments segments;
    std::uint32_t start, length;
    std::string slice;
    std::size_t bytes_read;  // length unknown: at most up to the slice's last byte
    int calls;               // length known: segment calls, none asking for the end
  } cases[] = {
      {"empty value", {}, 5, 4, "", 0, 0},
      {"an empty segment", {""}, 5, 4, "", 0, 0},
      {"shorter than the start", {"abc"}, 5, 4, "", 3, 1},
      {"ends at the start", {"abcde"}, 5, 4, "e", 5, 1},
      {"ends inside the slice", {"abcdefg"}, 5, 4, "efg", 7, 1},
      {"longer", {"abcdefghij"}, 5, 4, "efgh", 8, 1},
      {"from the first byte", {"abcdefghij"}, 1, 3, "abc", 3, 1},
      {"zero bytes and blanks as stored", {"ab\0 \xff  z"s}, 2, 5, "b\0 \xff "s, 6, 1},
      {"across segments", {"ab", "cd", "efg", "hij"}, 3, 5, "cdefg", 7, 3},
      {"beyond several reads", {long_value}, 20001, 4, "alvo", 20004, 2},
      {"a slice longer than one read",
       {long_value},
       1,
       32765,
       long_value.substr(0, 32765),
       32765,
       2},
  };
  for (const auto& c : cases) {
    std::uint64_t stored = 0;
    for (const auto& segment : c.segments) stored += segment.size();
    // Each case runs twice. With no length, the reader must stop by what it has read; with the
    // stored total, it must never ask for the end. The total sums the segments: 2+2+3+3 = 10 for
    // the four-segment case.
    for (const std::optional<std::uint64_t> known : {std::optional<std::uint64_t>{}, {stored}}) {
      SCOPED_TRACE(fmt::format("{}, length {}", c.what, known ? "known" : "unknown"));
      state().blobs = {{blob_id(1), c.segments}};
      state().blob_bytes_read = 0;
      state().blob_bpbs.clear();
      state().calls = {};
      const auto slice = fbapi::read_blob_slice(connection(), calls(), blob_id(1),
                                                {.start = c.start, .length = c.length}, known);
      ASSERT_TRUE(slice.has_value()) << slice.error();
      EXPECT_EQ(*slice, c.slice);
      // With the length known, segment calls are counted: three (ab, cd, efg) when the slice ends
      // at byte 7. With it unknown, bytes handed out are counted: 20004 when alvo ends at byte
      // 20004 of the long value.
      if (known)
        EXPECT_EQ(state().calls.get_segment, c.calls);
      else
        EXPECT_EQ(state().blob_bytes_read, c.bytes_read);
      EXPECT_EQ(state().blob_bpbs, std::vector<std::string>{k_stored_bytes_bpb});
      expect_nothing_but_the_connection_held();
    }
  }
}

TEST_F(ReadBlobSlice, FailsWithTheLibraryTextAndClosesWhatItOpened) {
  const struct {
    const char* entry_point;
    int after_calls;
    std::string id;
    std::string error;
    int closes;
  } cases[] = {
      {"isc_open_blob2", 0, blob_id(1), "leitura de BLOB: invalid BLOB ID", 0},
      {"isc_get_segment", 1, blob_id(1), "leitura de BLOB: invalid BLOB ID", 1},
      {"", 0, blob_id(2), "leitura de BLOB: erro Firebird (codigo 335544329)", 0},
      {"", 0, "1234", "leitura de BLOB: resposta invalida da fbclient: identificador de 4 bytes",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    state().failures.clear();
    state().calls = {};
    if (*c.entry_point)
      state().failures[c.entry_point] =
          fake::failing(335544329, {"invalid BLOB ID"}, c.after_calls);
    // Three 2-byte segments: from 2 for 4 spans all three, so the read calls get_segment more than
    // once with the BLOB open.
    state().blobs = {{blob_id(1), {"ab", "cd", "ef"}}};
    const auto slice =
        fbapi::read_blob_slice(connection(), calls(), c.id, {.start = 2, .length = 4});
    ASSERT_FALSE(slice.has_value());
    EXPECT_EQ(slice.error(), c.error);
    EXPECT_EQ(state().calls.close_blob, c.closes);
    expect_nothing_but_the_connection_held();
  }
}

// Statement the scan prepares for the BLOB road: each non-NULL value's octet length as text and
// the value itself as a binary BLOB.
std::string id_sql(const std::string& column) {
  return fmt::format(
      "select cast(octet_length(\"{0}\") as varchar(24)), cast(\"{0}\" as blob sub_type binary) "
      "from \"T\" where \"{0}\" is not null",
      column);
}

// Statement of the other road: the server cuts the slice itself and returns it as octets text of
// at most length bytes.
std::string substring_sql(const std::string& column, std::uint32_t start, std::uint32_t length) {
  return fmt::format(
      "select cast(octet_length(\"{0}\") as varchar(24)), cast(substring(cast(\"{0}\" as blob "
      "sub_type binary) from {1} for {2}) as varchar({2}) character set octets) from \"T\" where "
      "\"{0}\" is not null",
      column, start, length);
}

// A column's values as the stand-in stores them: an octet length as the
// statement gives it, and the stored bytes (none for a NULL id).
struct Value {
  // Octet length as the statement returns it, as text; a NULL leaves the value uncounted.
  std::optional<std::string> length;
  // Stored bytes; none gives the row a NULL id.
  std::optional<std::string> bytes;
};

class ScanThroughBlobCalls : public BlobCallsTest {
 protected:
  explicit ScanThroughBlobCalls(std::string database = "db") : BlobCallsTest(std::move(database)) {}

  // Columns T.C0, T.C1, … largest first, each holding `values`; the BLOB-id
  // statements answer with them, the substring ones with one row each.
  std::expected<DupReport, std::string> scan(const std::vector<std::vector<Value>>& columns,
                                             DupScanLimits limits = {.min_bytes = 0}) {
    std::vector<BlobColumn> measured;
    std::map<std::string, fake::StatementScript> answers;
    std::uint32_t next_blob = 1;
    state().blobs.clear();
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const std::string name = "C" + std::to_string(i);
      // Sizes 1000, 999, … keep the columns in the given order, largest first, as the progress
      // texts 1000 B and 999 B show.
      measured.push_back({.table = "T", .column = name, .count = 1, .bytes = 1000 - i, .avg = 0});
      Rows rows;
      for (const Value& value : columns[i]) {
        std::optional<std::string> id;
        if (value.bytes) {
          // Each stored value gets its own BLOB number, counting on across columns.
          id = blob_id(next_blob++);
          state().blobs[*id] = {*value.bytes};
        }
        rows.push_back({value.length, id});
      }
      // Both statements are answered for every column, so prepared_sql alone shows which road the
      // scan took.
      answers[id_sql(name)] =
          fake::answer({{testing::k_nullable_varchar, 24}, {k_nullable_blob, 8}}, rows);
      // The substring road always answers one row, length 1 and slice s, whatever the column
      // holds.
      answers[substring_sql(name, limits.slice_start, limits.slice_length)] = fake::answer(
          {{testing::k_nullable_varchar, 24}, {testing::k_nullable_varchar, 24}}, {{"1", "s"}});
    }
    answers[std::string(fbapi::k_probe_sql)] = testing::two_texts("1", "1");
    state().statements = answer_by_text(std::move(answers));
    // Reports, prepared statements and skipped columns are cleared, so each call of scan inside a
    // loop is checked on its own.
    recorder.reports.clear();
    state().prepared_sql.clear();
    skipped.clear();
    return scan_duplicates(connection(), measured, limits, recorder.sink(), skipped);
  }

  std::vector<SkippedColumn> skipped;

  // One line per pair: column, the column it is also in, matched/total, percent and redundant
  // bytes, e.g. T.C1->T.C0 1/1 100 9.
  static std::vector<std::string> describe_all(const DupReport& report) {
    std::vector<std::string> out;
    for (const auto& p : report.pairs)
      out.push_back(fmt::format("{}->{} {}/{} {} {}", p.column, p.alsoIn, p.matched, p.total, p.pct,
                                p.redundantBytes));
    return out;
  }
};

// Bytes whose slice from position 3 for 4 is `slice`.
std::string around(const std::string& slice) { return "--" + slice + "+tail"; }

// The fingerprint is the stated length plus the slice from 3 for 4. C1's one value abcd is also in
// C0, so C1 is fully repeated (1/1), while only one of C0's three values is in C1. Lengths 9 and
// 10 with the same slice do not match. --abc, whose slice is abc, matches --abc but not --abcd,
// even with both stated as 5.
TEST_F(ScanThroughBlobCalls, FingerprintsTheSlicesTheCallsRead) {
  const struct {
    const char* what;
    std::vector<std::vector<Value>> columns;
    std::vector<std::string> pairs;
  } cases[] = {
      {"copies found from the side whose values all match",
       {{{"9", around("abcd")}, {"9", around("wxyz")}, {"9", around("mnop")}},
        {{"9", around("abcd")}}},
       {"T.C1->T.C0 1/1 100 9"}},
      {"values ending before the start, NULL ids and NULL lengths are not counted",
       {{{"2", "ab"},
         {"2", "ab"},
         {"9", std::nullopt},
         {std::nullopt, around("abcd")},
         {"9", around("abcd")}},
        {{"9", around("abcd")}, {"9", around("zzzz")}}},
       {"T.C0->T.C1 1/1 100 9"}},
      {"the same slice with another length does not match",
       {{{"9", around("abcd")}}, {{"10", around("abcd")}}},
       {}},
      {"a slice cut short by the value's end is its own",
       {{{"5", "--abc"}}, {{"5", "--abcd"}, {"5", "--abc"}}},
       {"T.C0->T.C1 1/1 100 5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto report = scan(c.columns, {.min_bytes = 0, .slice_start = 3, .slice_length = 4});
    ASSERT_TRUE(report.has_value()) << report.error();
    EXPECT_EQ(describe_all(*report), c.pairs);
    // Only the id statements are prepared: the substring statement never runs once the BLOB road
    // is taken.
    EXPECT_EQ(state().prepared_sql, (std::vector<std::string>{id_sql("C0"), id_sql("C1")}));
    expect_nothing_but_the_connection_held();
  }
}

TEST_F(ScanThroughBlobCalls, AFailedReadLeavesTheColumnOutWithItsText) {
  // get_segment is made to fail after one call, so both columns' reads fail; each column is
  // skipped with the read's text while the scan itself still succeeds.
  state().failures["isc_get_segment"] = fake::failing(335544329, {"invalid BLOB ID"}, 1);
  const auto report =
      scan({{{"9", around("abcd")}, {"9", around("abcd")}}, {{"9", around("abcd")}}});
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_TRUE(report->pairs.empty());
  EXPECT_EQ(recorder.messages(),
            (std::vector<std::string>{
                "Duplicação 1/2 · T.C0 (1000 B)",
                "Duplicação 1/2 · T.C0 ignorada: leitura de BLOB: invalid BLOB ID",
                "Duplicação 2/2 · T.C1 (999 B)",
                "Duplicação 2/2 · T.C1 ignorada: leitura de BLOB: invalid BLOB ID"}));
  // Both columns land in skipped; the second is checked for its column, its step and its text.
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_EQ(skipped[1].column, "C1");
  EXPECT_EQ(skipped[1].step, SkippedStep::duplicates);
  EXPECT_EQ(skipped[1].reason, "leitura de BLOB: invalid BLOB ID");
  expect_nothing_but_the_connection_held();
}

// A request set during fetch n ends the scan after exactly n fetches and n-1 BLOB opens, so the
// row fetched when the request arrives never has its BLOB opened.
TEST_F(ScanThroughBlobCalls, CancellationIsSeenOnEveryFetchedRowBeforeItsBlobIsOpened) {
  for (const int at_fetch : {1, 2, 3}) {
    SCOPED_TRACE(at_fetch);
    clear_cancellation();
    state().calls = {};
    // on_fetch receives the running fetch count, so the request is set during the at_fetch-th
    // fetch.
    state().on_fetch = [&](int fetch) {
      if (fetch == at_fetch) request_cancellation();
    };
    const auto report = scan(
        {{{"9", around("abcd")}, {"2", "ab"}, {"9", around("abcd")}}, {{"9", around("abcd")}}});
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error(), "cancelado");
    EXPECT_EQ(state().calls.fetch, at_fetch);
    EXPECT_EQ(state().calls.open_blob, at_fetch - 1);
    expect_nothing_but_the_connection_held();
  }
}

// The cases mark the edges of the BLOB road: start 1 or 0x7FFFFFFF with lengths 1 and 32765 go
// through the BLOB calls, while start 0 or 0x80000000, or length 0 or 32766, keep the substring
// statement.
TEST_F(ScanThroughBlobCalls, SlicesTheStatementRefusesStayWithTheStatement) {
  const struct {
    std::uint32_t start, length;
    bool blob_calls;
  } cases[] = {
      {1, 1, true},    {0x7FFFFFFF, 32765, true}, {0, 24, false}, {0x80000000, 24, false},
      {200, 0, false}, {200, 32766, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("from {} for {}", c.start, c.length));
    const auto report = scan({{{"9", around("abcd")}}, {{"9", around("abcd")}}},
                             {.min_bytes = 0, .slice_start = c.start, .slice_length = c.length});
    ASSERT_TRUE(report.has_value()) << report.error();
    // Only the first prepared statement is checked; C0 is prepared first as the larger column.
    EXPECT_EQ(state().prepared_sql[0],
              c.blob_calls ? id_sql("C0") : substring_sql("C0", c.start, c.length));
  }
}

class ScanThroughServer : public ScanThroughBlobCalls {
 protected:
  ScanThroughServer() : ScanThroughBlobCalls("servidor:/dados/db.fdb") {}
};

// With a host, both columns use the substring statement at the default slice, from 200 for 24, and
// no BLOB is opened. The pair's redundant byte count of 1 comes from the answered length.
TEST_F(ScanThroughServer, KeepsTheStatementWhoseRowsComeInBatches) {
  const auto report = scan({{{"9", around("abcd")}}, {{"9", around("abcd")}}});
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(state().prepared_sql,
            (std::vector<std::string>{substring_sql("C0", 200, 24), substring_sql("C1", 200, 24)}));
  EXPECT_EQ(describe_all(*report), std::vector<std::string>{"T.C0->T.C1 1/1 100 1"});
  EXPECT_EQ(state().calls.open_blob, 0);
}

}  // namespace
}  // namespace kestrune::analysis
