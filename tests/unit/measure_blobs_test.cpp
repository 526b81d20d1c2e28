/*
 * Tests measure_blobs, which runs one counting statement per listed BLOB column on a scripted fake
 * connection. It returns the measured columns largest first and writes each measured payload into
 * the matching table statistics, which settles each table's BLOB bytes and total. Helpers build
 * the exact statement text the fake client answers by, and print columns and tables as one line
 * each so whole results compare as strings. Table statistics come either from the table() helper
 * or from parse_gstat. The cases cover progress reports, unreadable cells, skipped empty tables,
 * failures that end the run or skip one column, and cancellation.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/blob_columns.hpp"
#include "analysis/cancel.hpp"
#include "analysis/gstat.hpp"
#include "fake_client_fixture.hpp"
#include "fbapi/database.hpp"
#include "fbapi/query.hpp"
#include "recording_sink.hpp"
#include "scripted_statements.hpp"

namespace kestrune::analysis {
namespace {

using testing::answer_by_text;
using testing::failing_statement;
using testing::SinkReport;
using testing::two_texts;

// The statement expected for one column: the number of non-NULL values and the sum of their byte
// lengths, both cast to text. coalesce makes the sum 0 when every value is NULL. The caller passes
// names already quoted.
std::string measure_sql(const std::string& quoted_table, const std::string& quoted_column) {
  return "select cast(count(*) as varchar(24)), cast(coalesce(sum(octet_length(" + quoted_column +
         ")), 0) as varchar(24)) from " + quoted_table + " where " + quoted_column + " is not null";
}

// Wraps each name in double quotes without doubling any quote inside, so it fits only names
// without quotes; the quoting test writes its statement by hand.
std::string measure_sql(const BlobColumnRef& ref) {
  return measure_sql("\"" + ref.table + "\"", "\"" + ref.column + "\"");
}

// One line per column, so a whole result compares as a list of strings. The average prints as fmt
// formats a double, for example 1666.6666666666667 for 5000 / 3.
std::string describe(const BlobColumn& c) {
  return fmt::format("{}.{} count={} bytes={} avg={}", c.table, c.column, c.count, c.bytes, c.avg);
}

std::vector<std::string> describe_all(const std::vector<BlobColumn>& columns) {
  std::vector<std::string> out;
  for (const auto& c : columns) out.push_back(describe(c));
  return out;
}

// The three byte figures that measuring changes, with the name to tell tables apart.
std::string figures(const TableStats& t) {
  return fmt::format("{} payload={} blob={} total={}", t.name, t.blobPayload, t.blobBytes,
                     t.totalBytes);
}

std::vector<std::string> figures_of(const std::vector<TableStats>& tables) {
  std::vector<std::string> out;
  for (const auto& t : tables) out.push_back(figures(t));
  return out;
}

constexpr std::uint64_t k_page = 8192;

// What a "Blobs:" line of the statistics gives.
struct BlobLine {
  // total_length goes to gstatBlobBytes, and pages, times k_page, goes to blobBytes.
  std::uint64_t total_length = 0;
  std::uint64_t pages = 0;
};

// A table of two data pages and one index page, with the byte figures the
// statistics leave before any measuring; without a BLOB line as Firebird 2.5
// writes its statistics.
TableStats table(std::string name, std::uint64_t records,
                 std::optional<BlobLine> line = std::nullopt) {
  TableStats t;
  t.name = std::move(name);
  t.records = records;
  t.dataPages = 2;
  t.dataBytes = 2 * k_page;
  t.indexBytes = k_page;
  // Only a line marks the BLOB page count as known. Without one the BLOB bytes start at zero.
  if (line) {
    t.gstatBlobBytes = line->total_length;
    t.blobPages = line->pages;
    t.blobPagesKnown = true;
  }
  t.blobBytes = line ? line->pages * k_page : 0;
  // With no line the total is 16384 + 8192 = 24576, the base figure of every table built here.
  t.totalBytes = t.dataBytes + t.indexBytes + t.blobBytes;
  return t;
}

class MeasureBlobs : public fake::FakeConnectionTest {
 protected:
  // Clears the skipped list first so each call sees only the columns it left out.
  std::expected<std::vector<BlobColumn>, std::string> measure(
      const std::vector<BlobColumnRef>& columns, std::vector<TableStats>& tables) {
    skipped.clear();
    return measure_blobs(connection(), columns, tables, k_page, recorder.sink(), skipped);
  }

  std::vector<SkippedColumn> skipped;
};

TEST_F(MeasureBlobs, MeasuresEveryColumnReportingItsShareAndSortsLargestFirst) {
  const std::vector<BlobColumnRef> listed = {
      {"ANEXOS", "ARQUIVO"}, {"ANEXOS", "NOTA"}, {"CONTRATOS", "TEXTO"}, {"LOG", "VAZIO"}};
  // The fake client answers by exact statement text. "+3" shows that a leading plus sign is
  // accepted and reads as 3.
  state().statements = answer_by_text({
      {measure_sql(listed[0]), two_texts("4", "1000")},
      {measure_sql(listed[1]), two_texts("+3", "5000")},
      {measure_sql(listed[2]), two_texts("8", "5000")},
      // A column whose values are all NULL; the sum is coalesced by the server.
      {measure_sql(listed[3]), two_texts("0", "0")},
  });
  // No statistics are given, so no table is known to be empty and every column is measured.
  std::vector<TableStats> tables;
  const auto measured = measure(listed, tables);
  ASSERT_TRUE(measured.has_value()) << measured.error();

  // Equal byte counts keep the listing order.
  EXPECT_EQ(describe_all(*measured), (std::vector<std::string>{
                                         "ANEXOS.NOTA count=3 bytes=5000 avg=1666.6666666666667",
                                         "CONTRATOS.TEXTO count=8 bytes=5000 avg=625",
                                         "ANEXOS.ARQUIVO count=4 bytes=1000 avg=250",
                                         "LOG.VAZIO count=0 bytes=0 avg=0",
                                     }));
  // Each column is reported before it runs, at its index times 100 over the column count: 0, 25,
  // 50 and 75 for four columns.
  EXPECT_EQ(recorder.reports, (std::vector<SinkReport>{
                                  {"blobs", 0.0, "BLOBs 1/4 · ANEXOS.ARQUIVO"},
                                  {"blobs", 25.0, "BLOBs 2/4 · ANEXOS.NOTA"},
                                  {"blobs", 50.0, "BLOBs 3/4 · CONTRATOS.TEXTO"},
                                  {"blobs", 75.0, "BLOBs 4/4 · LOG.VAZIO"},
                              }));
  // Exactly one statement per column, in the listed order, even though the results come back
  // sorted.
  EXPECT_EQ(state().prepared_sql,
            (std::vector<std::string>{measure_sql(listed[0]), measure_sql(listed[1]),
                                      measure_sql(listed[2]), measure_sql(listed[3])}));
  expect_only_connection_held();
}

TEST_F(MeasureBlobs, ThreeColumnsReportAThirdEachAndNeverAHundred) {
  const std::vector<BlobColumnRef> listed = {{"A", "X"}, {"B", "Y"}, {"C", "Z"}};
  // Every statement gets the same answer, so only the reports matter here.
  state().statements = [](const std::string&) { return two_texts("1", "1"); };
  std::vector<TableStats> tables;
  ASSERT_TRUE(measure(listed, tables).has_value());
  ASSERT_EQ(recorder.reports.size(), 3u);
  // The last share is 200 / 3 and never 100, because a report comes before its column rather than
  // after it.
  const double expected[] = {0.0, 100.0 / 3.0, 200.0 / 3.0};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(recorder.reports[i].pct.has_value());
    EXPECT_DOUBLE_EQ(*recorder.reports[i].pct, expected[i]);
    EXPECT_EQ(recorder.reports[i].msg,
              fmt::format("BLOBs {}/3 · {}.{}", i + 1, listed[i].table, listed[i].column));
  }
}

TEST_F(MeasureBlobs, CellsThatAreNotNumbersReadAsZero) {
  // Counts and sums are read as unsigned decimal text. NULL, a minus sign, trailing letters, a
  // value above 2^64 - 1 and a doubled plus all read as 0. 2^64 - 1 itself is kept, and blanks
  // around a number are ignored.
  const struct {
    std::optional<std::string> count, bytes;
    std::uint64_t read_count, read_bytes;
  } cases[] = {
      {std::nullopt, std::nullopt, 0, 0},
      {"-5", "12a", 0, 0},
      {"18446744073709551616", "18446744073709551615", 0, 18446744073709551615ull},
      {" 7 ", "++1", 7, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count.value_or("NULL"));
    // Captures the case by reference; the lambda is used only within this iteration.
    state().statements = [&](const std::string&) { return two_texts(c.count, c.bytes); };
    std::vector<TableStats> tables;
    const auto measured = measure({{"T", "B"}}, tables);
    ASSERT_TRUE(measured.has_value()) << measured.error();
    ASSERT_EQ(measured->size(), 1u);
    EXPECT_EQ((*measured)[0].count, c.read_count);
    EXPECT_EQ((*measured)[0].bytes, c.read_bytes);
  }
}

TEST_F(MeasureBlobs, TablesTheStatisticsSawEmptyCostNoStatement) {
  const std::vector<BlobColumnRef> listed = {
      {"ANTIGOS", "FOTO"}, {"ATUAIS", "FOTO"}, {"SEM_ESTATISTICA", "DOC"}, {"antigos", "X"}};
  // ANTIGOS has no records in the statistics, so its column gets no statement and no report, and
  // the reports count 3 columns, not 4.
  std::vector<TableStats> tables = {table("ANTIGOS", 0), table("ATUAIS", 10)};
  state().statements = answer_by_text({
      {measure_sql(listed[1]), two_texts("10", "300")},
      {measure_sql(listed[2]), two_texts("2", "40")},
      // Table names compare byte for byte: a lower-case name is another table.
      {measure_sql(listed[3]), two_texts("1", "5")},
  });
  const auto measured = measure(listed, tables);
  ASSERT_TRUE(measured.has_value()) << measured.error();
  EXPECT_EQ(describe_all(*measured), (std::vector<std::string>{
                                         "ATUAIS.FOTO count=10 bytes=300 avg=30",
                                         "SEM_ESTATISTICA.DOC count=2 bytes=40 avg=20",
                                         "antigos.X count=1 bytes=5 avg=5",
                                     }));
  EXPECT_EQ(recorder.messages(),
            (std::vector<std::string>{"BLOBs 1/3 · ATUAIS.FOTO", "BLOBs 2/3 · SEM_ESTATISTICA.DOC",
                                      "BLOBs 3/3 · antigos.X"}));
  // Three statements for four listed columns.
  EXPECT_EQ(state().prepared_sql.size(), 3u);
  // The skipped table keeps a payload of 0.
  EXPECT_EQ(tables[0].blobPayload, 0u);
}

TEST_F(MeasureBlobs, BlobBytesAreTheCountedPagesOrWithoutThemTheLargerOfLengthAndPayload) {
  // Data 16384 and index 8192 bytes in every table.
  std::vector<TableStats> tables = {
      // The statistics count BLOB pages: they are the BLOB bytes, whatever
      // the payload, which may be larger (small values on data pages) or
      // smaller (pages not full).
      table("PAGINAS", 5, BlobLine{1000, 10}),
      table("NA_PAGINA_DE_DADOS", 5, BlobLine{9000, 0}),
      table("MAIOR_NA_ESTATISTICA", 5, BlobLine{9000, 1}),
      // No BLOB line, as in Firebird 2.5: the measured payload, two columns summed.
      table("DUAS", 5),
      // No BLOB column at all, with a stale payload.
      table("SEM_BLOB", 5),
      // Skipped as empty.
      table("VAZIA", 0, BlobLine{0, 3}),
  };
  // A stale payload that measuring must reset to 0, since SEM_BLOB has no listed column.
  tables[4].blobPayload = 99;
  // VAZIA's column has no scripted answer, and the run still succeeds because the empty table gets
  // no statement.
  const std::vector<BlobColumnRef> listed = {
      {"DUAS", "A"},    {"DUAS", "B"}, {"MAIOR_NA_ESTATISTICA", "C"}, {"NA_PAGINA_DE_DADOS", "F"},
      {"PAGINAS", "D"}, {"VAZIA", "E"}};
  state().statements = answer_by_text({
      {measure_sql(listed[0]), two_texts("1", "100")},
      {measure_sql(listed[1]), two_texts("1", "23")},
      {measure_sql(listed[2]), two_texts("1", "4000")},
      {measure_sql(listed[3]), two_texts("30", "9000")},
      {measure_sql(listed[4]), two_texts("1", "3000")},
  });
  // PAGINAS counts 10 pages, 10 * 8192 = 81920, against a payload of 3000. NA_PAGINA_DE_DADOS
  // counts 0 pages, so it gets 0 BLOB bytes despite 9000 measured. DUAS has no line, so its bytes
  // are the larger of length 0 and payload 100 + 23 = 123, total 24699. VAZIA keeps its 3 counted
  // pages though it was skipped.
  ASSERT_TRUE(measure(listed, tables).has_value());
  EXPECT_EQ(figures_of(tables), (std::vector<std::string>{
                                    "PAGINAS payload=3000 blob=81920 total=106496",
                                    "NA_PAGINA_DE_DADOS payload=9000 blob=0 total=24576",
                                    "MAIOR_NA_ESTATISTICA payload=4000 blob=8192 total=32768",
                                    "DUAS payload=123 blob=123 total=24699",
                                    "SEM_BLOB payload=0 blob=0 total=24576",
                                    "VAZIA payload=0 blob=24576 total=49152",
                                }));
}

// The same table, its small BLOBs all on its data pages, as both forms of the
// statistics text describe it, then measured.
TEST_F(MeasureBlobs, TheFormOfTheStatisticsTextDecidesTheBlobBytes) {
  // The opening shared by both texts: one table with 100 records.
  const std::string head =
      "Analyzing database pages ...\n"
      "DOCUMENTOS (129)\n"
      "    Primary pointer page: 190, Index root page: 191\n"
      "    Average record length: 24.91, total records: 100\n";
  // The two forms differ only in whether a Blobs line follows the data pages. 12 data pages and no
  // index lines give a total of 12 * 8192 plus the BLOB bytes.
  const struct {
    const char* what;
    std::string text;
    std::uint64_t blob_bytes;
  } cases[] = {
      {"Firebird 2.5: no BLOB line, the payload stands",
       head + "    Data pages: 12, data page slots: 12, average fill: 80%\n", 65350},
      {"Firebird 3.0: no BLOB pages, the values are in the data pages",
       head + "    Data pages: 12, average fill: 80%\n"
              "    Blobs: 100, total length: 65350, blob pages: 0\n"
              "        Level 0: 100, Level 1: 0, Level 2: 0\n",
       0},
  };
  // The measured payload is the same 65350 bytes in both cases. The BLOB bytes are 65350 when no
  // Blobs line is present and 0 when one says there are no blob pages.
  state().statements = [](const std::string&) { return two_texts("100", "65350"); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each pass parses its text anew, so the cases never share a measured table.
    auto tables = parse_gstat(c.text, k_page).tables;
    ASSERT_TRUE(measure({{"DOCUMENTOS", "CONTEUDO"}}, tables).has_value());
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].blobPayload, 65350u);
    EXPECT_EQ(tables[0].blobBytes, c.blob_bytes);
    EXPECT_EQ(tables[0].totalBytes, 12 * k_page + c.blob_bytes);
  }
}

TEST_F(MeasureBlobs, WithoutBlobColumnsEveryTableKeepsOnlyTheStatisticsBytes) {
  // With no BLOB columns no statement runs, yet every table's bytes are still settled. Counted
  // pages give 4 * 8192 = 32768, total 57344. A length of 500 with no known page count gives the
  // larger of 500 and a payload of 0, total 25076.
  const struct {
    const char* what;
    TableStats table;
    const char* figures;
  } cases[] = {
      {"BLOB pages counted", table("T", 3, BlobLine{500, 4}), "T payload=0 blob=32768 total=57344"},
      {"total length only",
       [] {
         // A length without a BLOB line does not come from Firebird; the rule
         // still takes the larger of it and the payload.
         TableStats t = table("T", 3);
         t.gstatBlobBytes = 500;
         return t;
       }(),
       "T payload=0 blob=500 total=25076"},
      {"no BLOB line", table("T", 3), "T payload=0 blob=0 total=24576"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TableStats> tables = {c.table};
    // No columns means no statement and no report, yet the table figures still follow the rule.
    const auto measured = measure({}, tables);
    ASSERT_TRUE(measured.has_value()) << measured.error();
    EXPECT_TRUE(measured->empty());
    EXPECT_TRUE(recorder.reports.empty());
    EXPECT_EQ(figures_of(tables), std::vector<std::string>{c.figures});
  }
}

TEST_F(MeasureBlobs, NamesWithDoubleQuotesAreQuotedInTheStatementOnly) {
  // Double quotes inside a name are doubled in the statement text only; the reports and results
  // keep the names as given.
  const std::vector<BlobColumnRef> listed = {{"Preço \"Especial\"", "Nota \"A\""}};
  const std::string sql =
      "select cast(count(*) as varchar(24)), cast(coalesce(sum(octet_length(\"Nota \"\"A\"\"\")), "
      "0) as varchar(24)) from \"Preço \"\"Especial\"\"\" where \"Nota \"\"A\"\"\" is not null";
  state().statements = answer_by_text({{sql, two_texts("2", "10")}});
  std::vector<TableStats> tables;
  const auto measured = measure(listed, tables);
  ASSERT_TRUE(measured.has_value()) << measured.error();
  EXPECT_EQ(state().prepared_sql, std::vector<std::string>{sql});
  EXPECT_EQ(recorder.messages(),
            std::vector<std::string>{"BLOBs 1/1 · Preço \"Especial\".Nota \"A\""});
  ASSERT_EQ(measured->size(), 1u);
  EXPECT_EQ((*measured)[0].table, "Preço \"Especial\"");
  EXPECT_EQ((*measured)[0].column, "Nota \"A\"");
}

TEST_F(MeasureBlobs, QueryFailureOnALostConnectionEndsTheMeasuringWithItsText) {
  const struct {
    const char* entry_point;
    const char* error;
  } cases[] = {
      {"isc_dsql_prepare", "prepare: connection lost"},
      {"isc_dsql_execute", "execute: connection lost"},
      {"isc_dsql_fetch", "fetch: connection lost"},
  };
  const std::vector<BlobColumnRef> listed = {{"A", "X"}, {"B", "Y"}, {"C", "Z"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry_point);
    recorder.reports.clear();
    state().prepared_sql.clear();
    // The second column fails, and the probe statement that follows fails too. The connection then
    // counts as lost, and the run ends with the failing call's text after the name of its step.
    state().statements = answer_by_text({
        {measure_sql(listed[0]), two_texts("1", "10")},
        {measure_sql(listed[1]), failing_statement(c.entry_point, "connection lost")},
        {measure_sql(listed[2]), two_texts("1", "10")},
        {std::string(fbapi::k_probe_sql), failing_statement("isc_dsql_prepare", "lost")},
    });
    // Column A.X is measured before the failure, yet the figures are expected unchanged: no
    // partial result reaches the tables.
    std::vector<TableStats> tables = {table("A", 1, BlobLine{0, 5}), table("B", 1)};
    const auto before = figures_of(tables);
    const auto measured = measure(listed, tables);
    ASSERT_FALSE(measured.has_value());
    EXPECT_EQ(measured.error(), c.error);
    // Two reports, and no statement for the third column: nothing runs once the connection is
    // found lost.
    EXPECT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(state().prepared_sql,
              (std::vector<std::string>{measure_sql(listed[0]), measure_sql(listed[1]),
                                        std::string(fbapi::k_probe_sql)}));
    EXPECT_EQ(figures_of(tables), before);
    expect_only_connection_held();
  }
}

TEST_F(MeasureBlobs, ColumnFailingOnAConnectionThatStillAnswersIsLeftOutWithAReport) {
  const struct {
    const char* entry_point;
    const char* report;
  } cases[] = {
      {"isc_dsql_prepare", "BLOBs 2/3 · B.Y ignorada: prepare: Malformed string"},
      {"isc_dsql_execute", "BLOBs 2/3 · B.Y ignorada: execute: Malformed string"},
      {"isc_dsql_fetch", "BLOBs 2/3 · B.Y ignorada: fetch: Malformed string"},
  };
  const std::vector<BlobColumnRef> listed = {{"A", "X"}, {"B", "Y"}, {"B", "Z"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry_point);
    recorder.reports.clear();
    state().prepared_sql.clear();
    // Here the probe answers, so the failure belongs to the column alone. The column is left out
    // and the run goes on to B.Z.
    state().statements = answer_by_text({
        {measure_sql(listed[0]), two_texts("1", "10")},
        {measure_sql(listed[1]), failing_statement(c.entry_point, "Malformed string")},
        {measure_sql(listed[2]), two_texts("2", "30")},
        {std::string(fbapi::k_probe_sql), two_texts("1", "1")},
    });
    // A has 5 counted pages, so its BLOB bytes stay 5 * 8192 = 40960 and its total 65536. B has no
    // line, so its payload of 30, from B.Z alone, is also its BLOB bytes, total 24576 + 30 =
    // 24606.
    std::vector<TableStats> tables = {table("A", 1, BlobLine{0, 5}), table("B", 1)};
    const auto measured = measure(listed, tables);
    ASSERT_TRUE(measured.has_value()) << measured.error();
    EXPECT_EQ(describe_all(*measured), (std::vector<std::string>{"B.Z count=2 bytes=30 avg=15",
                                                                 "A.X count=1 bytes=10 avg=10"}));
    EXPECT_EQ(recorder.messages(), (std::vector<std::string>{"BLOBs 1/3 · A.X", "BLOBs 2/3 · B.Y",
                                                             c.report, "BLOBs 3/3 · B.Z"}));
    // The report of the left-out column keeps that column's share.
    EXPECT_EQ(recorder.reports[2].stage, "blobs");
    EXPECT_EQ(recorder.reports[2].pct, recorder.reports[1].pct);
    // The skipped column is also recorded with its step. Its reason is the same text the report
    // shows after "ignorada: ".
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(std::tie(skipped[0].table, skipped[0].column, skipped[0].step),
              std::make_tuple("B", "Y", SkippedStep::blobs));
    EXPECT_EQ(fmt::format("BLOBs 2/3 · B.Y ignorada: {}", skipped[0].reason), c.report);
    // Only the columns measured count in the table's payload.
    EXPECT_EQ(figures_of(tables), (std::vector<std::string>{"A payload=10 blob=40960 total=65536",
                                                            "B payload=30 blob=30 total=24606"}));
    expect_only_connection_held();
  }
}

TEST_F(MeasureBlobs, CancellationIsSeenBeforeAColumnOnly) {
  const std::vector<BlobColumnRef> listed = {{"A", "X"}, {"B", "Y"}, {"C", "Z"}};
  // Cancellation is checked only before each column. A request made during a column's report lets
  // that column finish, and the next check ends the run. After the last column no check follows.
  const struct {
    const char* what;
    int cancel_at_report;  // 0: before the call
    std::size_t reports, statements;
  } cases[] = {
      {"requested before the first column", 0, 0, 0},
      // The column whose report saw the request is still measured.
      {"requested at the first column's report", 1, 1, 1},
      {"requested at the last column's report", 3, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    recorder.reports.clear();
    state().prepared_sql.clear();
    // The cancellation flag outlives each case, so it is cleared before the case sets it again.
    clear_cancellation();
    state().statements = [](const std::string&) { return two_texts("1", "10"); };
    if (c.cancel_at_report == 0) request_cancellation();
    // The hook runs as each report is recorded. Comparing the count of reports so far picks the
    // report at which to request cancellation.
    recorder.on_report = [&](const SinkReport&) {
      if (recorder.reports.size() == static_cast<std::size_t>(c.cancel_at_report))
        request_cancellation();
    };
    std::vector<TableStats> tables = {table("A", 1, BlobLine{0, 5}), table("B", 1)};
    const auto before = figures_of(tables);
    const auto measured = measure(listed, tables);
    EXPECT_EQ(recorder.reports.size(), c.reports);
    EXPECT_EQ(state().prepared_sql.size(), c.statements);
    if (c.cancel_at_report == 3) {
      // A request made while the last column runs is not seen here.
      EXPECT_TRUE(measured.has_value());
      continue;
    }
    ASSERT_FALSE(measured.has_value());
    EXPECT_EQ(measured.error(), "cancelado");
    // A cancelled run leaves the tables as they were, even when columns were already measured.
    EXPECT_EQ(figures_of(tables), before);
    expect_only_connection_held();
  }
}

}  // namespace
}  // namespace kestrune::analysis
