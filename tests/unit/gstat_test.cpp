/*
 * Checks parse_gstat, which turns the text of Firebird's database statistics into one TableStats
 * per table header and one IndexStats per index header. Byte figures come from page counts times
 * the page size passed in. describe flattens each record into one line of its non-zero figures,
 * and describe_all turns the result vectors into lists that are compared whole, so order, count
 * and any stray figure all matter. Texts are built inline from k_pages_title and k_pointer_page or
 * read from captured fixtures by fixture_text, and check_cases adds the title in front of cases
 * that start at the table section.
 */
#include "analysis/gstat.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "fixture_text.hpp"

namespace kestrune::analysis {
namespace {

using Lines = std::vector<std::string>;

// One line per record naming only the figures that are not zero, so an
// expectation lists what the text says and any stray figure shows up.
std::string describe(const TableStats& t) {
  // The name ends in a colon even when no figure follows, so an empty record still reads as
  // "VAZIA_OLD:" and can be told apart from a missing one.
  std::string out = t.name + ":";
  // Zero figures are left out, so a figure that really is zero cannot be told from one the text
  // never gave: CLIENTES_OLD has "total records: 0" and its line shows no records at all.
  const auto add = [&](const char* field, std::uint64_t v) {
    if (v != 0) out += fmt::format(" {}={}", field, v);
  };
  add("records", t.records);
  add("versions", t.versions);
  add("maxVersions", t.maxVersions);
  // fmt prints the double in its shortest round-trip form, so the 96.40 in the text becomes
  // "avgRecord=96.4" and 120.00 becomes "avgRecord=120".
  if (t.avgRecord != 0.0) out += fmt::format(" avgRecord={}", t.avgRecord);
  add("dataPages", t.dataPages);
  add("fill", t.fill);
  add("indexCount", t.indexCount);
  add("indexPages", t.indexPages);
  add("blobPages", t.blobPages);
  add("gstatBlobBytes", t.gstatBlobBytes);
  add("blobPayload", t.blobPayload);
  add("dataBytes", t.dataBytes);
  add("indexBytes", t.indexBytes);
  add("blobBytes", t.blobBytes);
  add("totalBytes", t.totalBytes);
  // The flag is named only when it is set, and in these cases it is set only for tables whose text
  // has a Blobs line, even when that line says "blob pages: 0".
  if (t.blobPagesKnown) out += " blobPagesKnown";
  return out;
}

// The key is table and index name joined by a slash, so an index with the same name under two
// tables gives two different lines.
std::string describe(const IndexStats& i) {
  std::string out = i.table + "/" + i.name + ":";
  const auto add = [&](const char* field, std::uint64_t v) {
    if (v != 0) out += fmt::format(" {}={}", field, v);
  };
  add("depth", i.depth);
  add("leaf", i.leaf);
  add("nodes", i.nodes);
  add("dup", i.dup);
  add("maxDup", i.maxDup);
  add("bytes", i.bytes);
  // The percentage keeps every digit fmt needs to round-trip, so 890 duplicates in 900 nodes must
  // read "98.88888888888889", not a rounded value.
  if (i.dupPct != 0.0) out += fmt::format(" dupPct={}", i.dupPct);
  return out;
}

// Overload resolution picks the describe for TableStats or for IndexStats, and the lines keep the
// order of the parsed vector.
template <typename Record>
Lines describe_all(const std::vector<Record>& records) {
  Lines out;
  for (const auto& r : records) out.push_back(describe(r));
  return out;
}

// The tables and indexes come after this line; what is above it is about the
// database's header and files.
const std::string k_pages_title = "Analyzing database pages ...\n";
// What the statistics write after every table header: its pointer page and,
// from Firebird 3.0 on, its formats, the first of its figures.
const std::string k_pointer_page =
    "    Primary pointer page: 1, Index root page: 2\n"
    "    Total formats: 1, used formats: 1\n";

// Worked figures at 8192-byte pages: data 40 × 8192 = 327680; index pages are the leaf buckets 3 +
// 4 = 7, so 7 × 8192 = 57344; BLOB 2 × 8192 = 16384; total 327680 + 57344 + 16384 = 401408. The
// dup percentage is 810 / 900 = 90, and depth plays no part in the bytes.
TEST(ParseGstat, SampleWithWorkedNumbers) {
  // CLIENTES_OLD has only an average line with zero records, so only avgRecord survives in its
  // description.
  const std::string text =
      k_pages_title + "PEDIDOS (131)\n" + k_pointer_page +
      "    Average record length: 96.40, total records: 900\n"
      "    Average version length: 31.00, total versions: 150, max versions: 3\n"
      "    Data pages: 40, data page slots: 40, average fill: 71%\n"
      "    Blobs: 12, total length: 51200, blob pages: 2\n"
      "\n"
      "    Index PK_PEDIDOS (0)\n"
      "        Depth: 2, leaf buckets: 3, nodes: 900\n"
      "        Total dup: 0, max dup: 0\n"
      "    Index IDX_PEDIDOS_CLIENTE (1)\n"
      "        Depth: 2, leaf buckets: 4, nodes: 900\n"
      "        Total dup: 810, max dup: 45\n"
      "CLIENTES_OLD (140)\n" +
      k_pointer_page + "    Average record length: 120.00, total records: 0\n";
  // The page size comes from the argument; each page count in the text is multiplied by it.
  const GstatStats stats = parse_gstat(text, 8192);
  EXPECT_EQ(describe_all(stats.tables),
            (Lines{"PEDIDOS: records=900 versions=150 maxVersions=3 avgRecord=96.4 dataPages=40 "
                   "fill=71 indexCount=2 indexPages=7 blobPages=2 gstatBlobBytes=51200 "
                   "dataBytes=327680 indexBytes=57344 blobBytes=16384 totalBytes=401408 "
                   "blobPagesKnown",
                   "CLIENTES_OLD: avgRecord=120"}));
  // Each index's bytes are its leaf buckets times the page size: 3 × 8192 = 24576 and 4 × 8192 =
  // 32768. With zero duplicates, dup, maxDup and dupPct are all left out.
  EXPECT_EQ(describe_all(stats.indexes),
            (Lines{"PEDIDOS/PK_PEDIDOS: depth=2 leaf=3 nodes=900 bytes=24576",
                   "PEDIDOS/IDX_PEDIDOS_CLIENTE: depth=2 leaf=4 nodes=900 dup=810 maxDup=45 "
                   "bytes=32768 dupPct=90"}));
}

// The 2.5 layout has no "Total formats" line, indents index figures with tabs, spells the dup line
// "Average data length: ..., total dup" and adds fill distribution lines. The header page lines
// above the title must give no record.
TEST(ParseGstat, Firebird25Text) {
  const std::string text =
      "Database \"/dados/loja.fdb\"\n"
      "Database header page information:\n"
      "\tPage size\t\t4096\n"
      "\n"
      "Analyzing database pages ...\n"
      "CLIENTES (128)\n"
      "    Primary pointer page: 147, Index root page: 148\n"
      "    Average record length: 45.88, total records: 20000\n"
      "    Average version length: 12.33, total versions: 1500, max versions: 3\n"
      "    Data pages: 400, data page slots: 400, average fill: 71%\n"
      "    Fill distribution:\n"
      "\t 0 - 19% = 0\n"
      "\t60 - 79% = 400\n"
      "\n"
      "    Index IDX_CLIENTES_CIUDAD (1)\n"
      "\tDepth: 2, leaf buckets: 30, nodes: 20000\n"
      "\tAverage data length: 1.00, total dup: 19870, max dup: 4012\n"
      "\tFill distribution:\n"
      "\t     0 - 19% = 0\n"
      "\n"
      "    Index RDB$PRIMARY1 (0)\n"
      "\tDepth: 2, leaf buckets: 25, nodes: 20000\n"
      "\tAverage data length: 1.00, total dup: 0, max dup: 0\n"
      "\n"
      "RDB$PAGES (2)\n"
      "    Primary pointer page: 3, Index root page: 4\n"
      "    Average record length: 7.59, total records: 104\n"
      "    Average version length: 0.00, total versions: 0, max versions: 0\n"
      "    Data pages: 2, data page slots: 2, average fill: 30%\n";
  // At 4096 bytes: 400 × 4096 = 1638400 data bytes; leaf buckets 30 + 25 = 55, so 55 × 4096 =
  // 225280; the sum is 1863680. RDB$PAGES gives 2 × 4096 = 8192.
  const GstatStats stats = parse_gstat(text, 4096);
  EXPECT_EQ(describe_all(stats.tables),
            (Lines{"CLIENTES: records=20000 versions=1500 maxVersions=3 avgRecord=45.88 "
                   "dataPages=400 fill=71 indexCount=2 indexPages=55 dataBytes=1638400 "
                   "indexBytes=225280 totalBytes=1863680",
                   "RDB$PAGES: records=104 avgRecord=7.59 dataPages=2 fill=30 dataBytes=8192 "
                   "totalBytes=8192"}));
  // dupPct for the city index is 19870 / 20000 × 100 = 99.35. The fill distribution lines under it
  // must add nothing.
  EXPECT_EQ(describe_all(stats.indexes),
            (Lines{"CLIENTES/IDX_CLIENTES_CIUDAD: depth=2 leaf=30 nodes=20000 dup=19870 "
                   "maxDup=4012 bytes=122880 dupPct=99.35",
                   "CLIENTES/RDB$PRIMARY1: depth=2 leaf=25 nodes=20000 bytes=102400"}));
}

// Shared by RealFirebird3Text and the comma and CRLF variant, so both texts must give exactly
// these lines. DOCUMENTOS adds 684 BLOB pages × 8192 = 5603328 to 1441792 + 8192 for a total of
// 7053312, and the table name with blanks, parentheses and accents keeps everything before its own
// number.
const Lines k_fb3_tables = {
    "CLIENTES: records=20000 versions=2000 maxVersions=1 avgRecord=48.33 dataPages=216 fill=77 "
    "indexCount=2 indexPages=30 dataBytes=1769472 indexBytes=245760 totalBytes=2015232",
    "DOCUMENTOS: records=300 versions=20 maxVersions=1 avgRecord=24.91 dataPages=176 fill=72 "
    "indexCount=1 indexPages=1 blobPages=684 gstatBlobBytes=4375600 dataBytes=1441792 "
    "indexBytes=8192 blobBytes=5603328 totalBytes=7053312 blobPagesKnown",
    "Pedidos (2019) A\u00E7\u00E3o: records=900 avgRecord=12.5 dataPages=6 fill=54 indexCount=1 "
    "indexPages=1 dataBytes=49152 indexBytes=8192 totalBytes=57344",
    "VAZIA_OLD:",
};

// The dup percentages are 19995 / 20000 = 99.975 and 890 / 900 = 98.888…. The index name with a
// blank is kept whole after the "Index " label.
const Lines k_fb3_indexes = {
    "CLIENTES/IDX_CLIENTES_CIDADE: depth=2 leaf=17 nodes=20000 dup=19995 maxDup=3999 "
    "bytes=139264 dupPct=99.975",
    "CLIENTES/RDB$PRIMARY1: depth=2 leaf=13 nodes=20000 bytes=106496",
    "DOCUMENTOS/RDB$PRIMARY2: depth=1 leaf=1 nodes=300 bytes=8192",
    "Pedidos (2019) A\u00E7\u00E3o/IDX Pedidos A\u00E7\u00E3o: depth=1 leaf=1 nodes=900 dup=890 "
    "maxDup=89 bytes=8192 dupPct=98.88888888888889",
};

// Captured with the statistics tool (-a -r) from a Firebird 3.0 database with
// record versions, BLOBs larger than a page and names with blanks and accents.
TEST(ParseGstat, RealFirebird3Text) {
  // The fixture is read as bytes from the fixtures folder beside the test source, and a missing
  // file throws instead of parsing empty text.
  const GstatStats stats = parse_gstat(testing::fixture_text("fb3_full_stats.txt"), 8192);
  EXPECT_EQ(describe_all(stats.tables), k_fb3_tables);
  EXPECT_EQ(describe_all(stats.indexes), k_fb3_indexes);
}

TEST(ParseGstat, DecimalCommasAndCrlfGiveTheSameFigures) {
  std::string text = testing::fixture_text("fb3_full_stats.txt");
  // Each point between two digits becomes a comma, which also rewrites averages such as 48.33 to
  // 48,33; the parsed figures must not change.
  text = std::regex_replace(text, std::regex(R"((\d)\.(\d))"), "$1,$2");
  // Every LF becomes CRLF, so each line the parser sees ends in a carriage return it must drop
  // before reading names and numbers.
  text = std::regex_replace(text, std::regex("\n"), "\r\n");
  // These two ASSERTs stop the test if the rewrite did not happen, which would otherwise let the
  // comparisons below pass on the unchanged text.
  ASSERT_NE(text.find("Average record length: 48,33, total records: 20000\r\n"), std::string::npos);
  ASSERT_NE(text.find("Average version length: 12,00, total versions: 2000"), std::string::npos);

  const GstatStats stats = parse_gstat(text, 8192);
  EXPECT_EQ(describe_all(stats.tables), k_fb3_tables);
  EXPECT_EQ(describe_all(stats.indexes), k_fb3_indexes);
}

// Captured by scripts/capture_fixtures.sh through a Firebird 4.0 server from
// sample_8k.fdb (tests/sql/sample.sql), turned into a read-only replica: the
// records, versions, duplicates and BLOB lengths are the ones that SQL makes;
// the page counts are those of the text.
TEST(ParseGstat, RealFirebird4Text) {
  // Only the figures set by the SQL are checked. Page-based fields other than dataPages and
  // blobPages are left out of the comparison on purpose.
  struct TableCase {
    std::string name;
    std::uint64_t records, versions, maxVersions, dataPages, blobPages, gstatBlobBytes;
  };
  struct IndexCase {
    std::string table, name;
    std::uint64_t depth, leaf, nodes, dup, maxDup;
  };
  // The order here must match the order in which parse_gstat returns the tables. The quoted name
  // holding a double quote and an accent must come through as written.
  const TableCase tables[] = {
      {"ARQUIVO_MORTO", 40, 0, 0, 4, 0, 17740},
      {"CONTRATOS", 30, 4, 1, 6, 286, 1395000 + 737280},
      {"DOCUMENTOS", 100, 0, 0, 16, 0, 65350},
      {"PEDIDOS", 20000, 2500, 2, 216, 0, 0},
      {"Pre\u00E7o \"Especial\"", 3, 0, 0, 2, 0, 29},
      {"RASCUNHOS", 0, 0, 0, 0, 0, 0},
  };
  const IndexCase indexes[] = {
      {"ARQUIVO_MORTO", "RDB$PRIMARY4", 1, 1, 40, 0, 0},
      {"CONTRATOS", "RDB$PRIMARY2", 1, 1, 30, 0, 0},
      {"DOCUMENTOS", "RDB$PRIMARY3", 1, 1, 100, 0, 0},
      {"PEDIDOS", "IDX_PEDIDOS_SITUACAO", 2, 14, 20000, 19995, 3999},
      {"PEDIDOS", "RDB$PRIMARY1", 2, 13, 20000, 0, 0},
      {"Pre\u00E7o \"Especial\"", "RDB$PRIMARY6", 1, 1, 3, 0, 0},
      {"RASCUNHOS", "RDB$PRIMARY5", 1, 1, 0, 0, 0},
  };
  const GstatStats stats = parse_gstat(testing::fixture_text("fb4_full_stats.txt"), 8192);

  // ASSERT rather than EXPECT, because the loop below indexes stats.tables by the position in the
  // wanted list and would read past its end if the sizes differed.
  ASSERT_EQ(stats.tables.size(), std::size(tables));
  for (std::size_t i = 0; i < std::size(tables); ++i) {
    const TableCase& want = tables[i];
    const TableStats& got = stats.tables[i];
    // Labels any failure inside this iteration with the table it concerns.
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.records, want.records);
    EXPECT_EQ(got.versions, want.versions);
    EXPECT_EQ(got.maxVersions, want.maxVersions);
    EXPECT_EQ(got.dataPages, want.dataPages);
    EXPECT_EQ(got.blobPages, want.blobPages);
    EXPECT_EQ(got.gstatBlobBytes, want.gstatBlobBytes);
  }
  // Same guard for the index vector before indexing it in the loop.
  ASSERT_EQ(stats.indexes.size(), std::size(indexes));
  for (std::size_t i = 0; i < std::size(indexes); ++i) {
    const IndexCase& want = indexes[i];
    const IndexStats& got = stats.indexes[i];
    SCOPED_TRACE(want.table + "/" + want.name);
    EXPECT_EQ(got.table, want.table);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.depth, want.depth);
    EXPECT_EQ(got.leaf, want.leaf);
    EXPECT_EQ(got.nodes, want.nodes);
    EXPECT_EQ(got.dup, want.dup);
    EXPECT_EQ(got.maxDup, want.maxDup);
  }
}

// Captured with the statistics tool (-a -r) from a Firebird 3.0 database whose
// quoted table names start with a tab, a no-break space and an ideographic
// space followed by "Index ", each table with one index.
TEST(ParseGstat, RealFirebird3TextWithNamesStartingWithWhiteSpace) {
  // The expected lists are in the order of the tool's output, in which index IX3 under ZZZ comes
  // before IX2 under the no-break-space table.
  const GstatStats stats = parse_gstat(testing::fixture_text("fb3_white_space_names.txt"), 8192);
  // Each table has one data page and one index page, so 8192 + 8192 = 16384 total bytes. The
  // average is a string because the shortest double print drops trailing zeros, as in "15.1".
  const auto table = [](std::string name, int records, const char* average, int fill) {
    return fmt::format(
        "{}: records={} avgRecord={} dataPages=1 fill={} indexCount=1 indexPages=1 "
        "dataBytes=8192 indexBytes=8192 totalBytes=16384",
        name, records, average, fill);
  };
  EXPECT_EQ(
      describe_all(stats.tables),
      (Lines{table("\tT", 50, "15.82", 20), table("AAA", 10, "15.1", 4),
             table("ZZZ", 30, "15.7", 12), table("\u00A0NB", 20, "15.55", 8),
             table("\u00C4\u00D6", 40, "15.78", 16), table("\u3000Index Z", 60, "15.85", 24)}));
  // Every index is one leaf bucket deep with no duplicates, so only depth, leaf, nodes and 8192
  // bytes appear.
  const auto index = [](std::string table, int number, int nodes) {
    return fmt::format("{}/IX{}: depth=1 leaf=1 nodes={} bytes=8192", table, number, nodes);
  };
  EXPECT_EQ(describe_all(stats.indexes),
            (Lines{index("\tT", 0, 50), index("AAA", 1, 10), index("ZZZ", 3, 30),
                   index("\u00A0NB", 2, 20), index("\u00C4\u00D6", 4, 40),
                   index("\u3000Index Z", 5, 60)}));
}

// Captured with the statistics tools (-a -r) of Firebird 3.0 and 4.0 from a
// database of 8 KiB pages whose quoted names hold line breaks, followed by
// the forms of headers and figure lines: tables of 20 to 20,000 rows (one
// more 3,000-row table T2 with an index of a plain name), and indexes on T1.
// Firebird 4.0 takes names of 63 characters, long enough to hold a whole
// pointer-page line, and prints an index header through a buffer of 255
// bytes, which cuts a name of 63 four-byte characters and its number short.
// Every table and index must have the figures the tool prints under its own
// header, under its whole name, and no other record may appear.
TEST(ParseGstat, RealTextsWithNamesHoldingLineBreaks) {
  // Holds the relation number as well, because several tables share names up to a line break and
  // the number shows which header the figures were taken from.
  struct TableRow {
    std::string name;
    std::uint64_t id, records, dataPages, fill, indexCount, indexPages;
  };
  struct IndexRow {
    std::string table, name;
    // Empty when the header was cut before its number; the parser must then give no index number
    // rather than a guessed one.
    std::optional<std::uint64_t> id;
    std::uint64_t leaf, nodes, dup, maxDup;
  };
  struct FixtureCase {
    std::string file;
    std::vector<TableRow> tables;
    std::vector<IndexRow> indexes;
  };
  // U+1F600 is four bytes in UTF-8, so the sixty copies fill 240 bytes. The expected name then
  // ends with U+FFFD and "..." as printed, with no number.
  const std::string emoji = "\U0001F600";
  std::string cut_name;
  for (int i = 0; i < 60; ++i) cut_name += emoji;
  cut_name += "\uFFFD...";
  // The two fixtures share most names, but the 4.0 case adds longer names that hold a whole
  // pointer-page line, an index shape line or a dup line. T1's index count and pages differ
  // between the two versions.
  const std::vector<FixtureCase> cases = {
      {"fb3_line_break_names.txt",
       {
           {"\nA", 135, 60, 2, 30, 0, 0},
           {"    Index X (1)\nY", 136, 70, 2, 35, 0, 0},
           {"E\n\nF", 134, 50, 2, 25, 0, 0},
           {"T (1)\n Primary pointer page:\nX", 133, 40, 2, 20, 0, 0},
           {"T1", 128, 3000, 48, 66, 2, 4},
           {"T2\ntotal dup:99999, max dup:9\nX", 130, 20, 2, 10, 0, 0},
           {"T2", 129, 3000, 48, 66, 1, 2},
           {"X (1)\n Primary pointer page:\nY", 132, 30, 2, 15, 0, 0},
           {"ZZ\n", 131, 20000, 280, 77, 0, 0},
       },
       {
           {"T1", "J\n", 0, 2, 3000, 0, 0},
           {"T1", "X (1)\n Primary pointer page:\nZ", 1, 2, 3000, 2990, 299},
           {"T2", "IX_T2", 0, 2, 3000, 0, 0},
       }},
      {"fb4_line_break_names.txt",
       {
           {"\nA", 135, 60, 2, 30, 0, 0},
           {"    Index Q (1)\n\tDepth: 1, leaf buckets: 1, nodes: 1\nW", 138, 90, 2, 45, 0, 0},
           {"    Index X (1)\nY", 136, 70, 2, 35, 0, 0},
           {"E\n\nF", 134, 50, 2, 25, 0, 0},
           {"T (1)\n Primary pointer page:\nX", 133, 40, 2, 20, 0, 0},
           {"T1", 128, 3000, 48, 66, 4, 11},
           {"T2\ntotal dup:99999, max dup:9\nX", 130, 20, 2, 10, 0, 0},
           {"T2", 129, 3000, 48, 66, 1, 2},
           {"T2x\n\tAverage node length: 1.00, total dup: 99999, max dup: 9", 139, 100, 2, 50, 0,
            0},
           {"X (1)\n Primary pointer page:\nY", 132, 30, 2, 15, 0, 0},
           {"X (2)\n    Primary pointer page: 1, Index root page: 2\nY", 137, 80, 2, 40, 0, 0},
           {"ZZ\n", 131, 20000, 296, 72, 0, 0},
       },
       {
           {"T1", "J\n", 0, 2, 3000, 0, 0},
           {"T1", "K (1)\n    Primary pointer page: 1, Index root page: 2\nL", 2, 3, 3000, 0, 0},
           {"T1", "X (1)\n Primary pointer page:\nZ", 1, 3, 3000, 2990, 299},
           // As printed, with the tool's mark of the cut and no number.
           {"T1", cut_name, std::nullopt, 3, 3000, 0, 0},
           {"T2", "IX_T2", 0, 2, 3000, 0, 0},
       }},
  };
  // Each fixture is traced by file name so a failure shows which version's text broke.
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.file);
    const GstatStats stats = parse_gstat(testing::fixture_text(c.file), 8192);
    ASSERT_EQ(stats.tables.size(), c.tables.size());
    for (std::size_t i = 0; i < c.tables.size(); ++i) {
      const TableRow& want = c.tables[i];
      const TableStats& got = stats.tables[i];
      SCOPED_TRACE(want.name);
      EXPECT_EQ(got.name, want.name);
      EXPECT_EQ(got.relationId, want.id);
      EXPECT_EQ(got.records, want.records);
      EXPECT_EQ(got.dataPages, want.dataPages);
      EXPECT_EQ(got.fill, want.fill);
      EXPECT_EQ(got.indexCount, want.indexCount);
      EXPECT_EQ(got.indexPages, want.indexPages);
    }
    ASSERT_EQ(stats.indexes.size(), c.indexes.size());
    for (std::size_t i = 0; i < c.indexes.size(); ++i) {
      const IndexRow& want = c.indexes[i];
      const IndexStats& got = stats.indexes[i];
      SCOPED_TRACE(want.name);
      EXPECT_EQ(got.table, want.table);
      EXPECT_EQ(got.name, want.name);
      // Every index in both fixtures belongs to T1 (relation 128) or T2 (relation 129), so the
      // relation number follows from the table name.
      EXPECT_EQ(got.relationId, want.table == "T1" ? 128u : 129u);
      EXPECT_EQ(got.indexId, want.id);
      EXPECT_EQ(got.leaf, want.leaf);
      EXPECT_EQ(got.nodes, want.nodes);
      EXPECT_EQ(got.dup, want.dup);
      EXPECT_EQ(got.maxDup, want.maxDup);
    }
  }
}

// what labels the case in the trace. text is the part after the pages title. page_size multiplies
// every page count, and a size of 1 makes each byte figure equal its page count.
struct TextCase {
  std::string what;
  std::string text;
  std::uint64_t page_size;
  Lines tables;
  Lines indexes;
};

// Adds k_pages_title in front of each text, so these cases start right at the table section and
// cannot test what comes before it.
void check_cases(const std::vector<TextCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const GstatStats stats = parse_gstat(k_pages_title + c.text, c.page_size);
    EXPECT_EQ(describe_all(stats.tables), c.tables);
    EXPECT_EQ(describe_all(stats.indexes), c.indexes);
  }
}

// Only the last parenthesised number on a header line, with any blanks after it, is taken off, so
// "A (3) B (7)" names table "A (3) B".
TEST(ParseGstat, NamesAsWritten) {
  // In the blank-led case only " IDX ESP" remains after the indented "Index " label, and BLOB
  // lines with zero BLOB pages set gstatBlobBytes without any blobBytes. "\tGeneration (5)" is not
  // followed by a pointer page, so it is no header and T keeps the data line below it. Each byte
  // that is not valid UTF-8 becomes one U+FFFD.
  check_cases({
      {"a parenthesised number inside the name",
       "A (3) B (7)\n" + k_pointer_page,
       8192,
       {"A (3) B:"},
       {}},
      {"blanks after the closing parenthesis",
       "NOME COM BRANCOS (12)  \t\n" + k_pointer_page,
       8192,
       {"NOME COM BRANCOS:"},
       {}},
      {"double quote and accents",
       "Tab\"ela A\u00E7\u00E3o (140)\n" + k_pointer_page,
       8192,
       {"Tab\"ela A\u00E7\u00E3o:"},
       {}},
      {"Index at the margin is a table", "Index X (5)\n" + k_pointer_page, 8192, {"Index X:"}, {}},
      {"a quoted name starting with blanks is a table of its own",
       "AAA (128)\n" + k_pointer_page +
           "    Blobs: 1, total length: 1, blob pages: 0\n"
           " ESPACO (129)\n" +
           k_pointer_page +
           "    Blobs: 1, total length: 15, blob pages: 0\n"
           "    Index  IDX ESP (0)\n"
           "   x\U0001F600 (130)\n" +
           k_pointer_page + "    Average record length: 12.00, total records: 1\n",
       1,
       {"AAA: gstatBlobBytes=1 blobPagesKnown",
        " ESPACO: indexCount=1 gstatBlobBytes=15 blobPagesKnown",
        "   x\U0001F600: records=1 avgRecord=12"},
       {" ESPACO/ IDX ESP:"}},
      {"a tab-indented line ending in a number is no table",
       "T (1)\n" + k_pointer_page + "\tGeneration (5)\n    Data pages: 5, average fill: 6%\n",
       1,
       {"T: dataPages=5 fill=6 dataBytes=5 totalBytes=5"},
       {}},
      {"index name with blanks and parentheses",
       "T (1)\n" + k_pointer_page + "    Index IDX (A) \u00C9 B (3)\n",
       8192,
       {"T: indexCount=1"},
       {"T/IDX (A) \u00C9 B:"}},
      {"bytes that are not UTF-8 do not cost the line",
       "Tab\xE7\xE3o (1)\n" + k_pointer_page + "    Data pages: 5, average fill: 6%\n",
       1,
       {"Tab\uFFFD\uFFFDo: dataPages=5 fill=6 dataBytes=5 totalBytes=5"},
       {}},
  });
}

// A path of the database or of a continuation file can hold parenthesised
// numbers and line breaks; the statistics print them above the tables.
TEST(ParseGstat, OnlyTheLinesAfterThePagesTitle) {
  // One data page at page size 1 gives dataBytes=5, the same as the page count, which keeps the
  // expected line short.
  const std::string table = "T (128)\n" + k_pointer_page + "    Data pages: 5, average fill: 6%\n";
  const Lines t = {"T: dataPages=5 fill=6 dataBytes=5 totalBytes=5"};
  // Only a line that is exactly the title starts the table section, even with CRLF. A title with
  // text before or a blank after it does not count, and a title as the last line leaves nothing to
  // parse. Headers in the lines above the title, such as file names ending "(2)", give no table.
  const std::vector<TextCase> cases = {
      {"a second file whose name ends in a number",
       "Database file sequence:\nFile /d/d.fdb continues as file /d/dados (2)\n"
       "File /d/dados (2) is the last file\n\n" +
           k_pages_title + table,
       1,
       t,
       {}},
      {"a path holding line breaks",
       "\nDatabase \"/d/c\u00F3pia (7)\nX (1)\n" + k_pointer_page +
           "    Data pages: 9, average fill: 9%\n"
           "    Index Y (0)\n\"\n" +
           k_pages_title + table,
       1,
       t,
       {}},
      {"no title: no tables", table + "    Index I (0)\n", 1, {}, {}},
      {"a title inside a line is no title",
       "x Analyzing database pages ...\n" + table + "Analyzing database pages ... \n" + table,
       1,
       {},
       {}},
      {"the title with CRLF",
       "File a (2)\r\nAnalyzing database pages ...\r\nT (128)\r\n    Primary pointer page: 1, "
       "Index root "
       "page: 2\r\n    Total formats: 1, used formats: 1\r\n",
       1,
       {"T:"},
       {}},
      {"a path holding the title and a table header",
       "Database \"/d/x\nAnalyzing database pages ...\nT (128)\ny/c.fdb\"\n\n" + k_pages_title +
           table,
       1,
       t,
       {}},
      // Through a server a path can hold a whole table, which the text
      // cannot tell from one of the tool's.
      {"a path holding the title and a whole table",
       "Database \"/x\nAnalyzing database pages ...\nF (1)\n" + k_pointer_page +
           "    Data pages: 9, average fill: 9%\ny.fdb\"\n\nDatabase header page information:\n"
           "\tPage size\t\t8192\n\n" +
           k_pages_title + table,
       1,
       {"F: dataPages=9 fill=9 dataBytes=9 totalBytes=9", t[0]},
       {}},
      {"the title as the last line",
       "X (1)\n" + k_pointer_page + "Analyzing database pages ...",
       1,
       {},
       {}},
  };
  // Unlike check_cases, the texts are passed as they are, since each case decides where its own
  // title lies.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const GstatStats stats = parse_gstat(c.text, c.page_size);
    EXPECT_EQ(describe_all(stats.tables), c.tables);
    EXPECT_EQ(describe_all(stats.indexes), c.indexes);
  }
}

// Between the pages title and the first header Firebird writes only that
// table's name, after its notes on pages it found damaged (as 3.0 wrote
// them for a data page whose type byte was changed).
TEST(ParseGstat, WhatComesBeforeTheFirstHeader) {
  // At page size 1, two data pages give dataBytes=2, and that also shows which table the line was
  // credited to.
  const std::string figures = "    Data pages: 2, average fill: 30%\n";
  // Before the first header, indented "Expected ..." notes are dropped but the blank line after
  // them starts the name, giving "\nA". After a table, such a note joins the next table's name. A
  // later title line discards the name lines collected before it, so only "Y" is kept.
  check_cases({
      {"notes on damaged pages are no part of the name",
       "    Expected data on page 607\n    Expected b-tree bucket on page 9 from 8\n\nA (135)\n" +
           k_pointer_page + figures,
       1,
       {"\nA: dataPages=2 fill=30 dataBytes=2 totalBytes=2"},
       {}},
      {"nor are they after the first table",
       "T (1)\n" + k_pointer_page + figures + "\n    Expected data on page 607\nU (2)\n" +
           k_pointer_page,
       1,
       {"T: dataPages=2 fill=30 dataBytes=2 totalBytes=2", "    Expected data on page 607\nU:"},
       {}},
      // The pages title as a line of a name reads as the tool's own: the name
      // is what follows it (with the database open, the whole stored name).
      {"a name holding the pages title",
       "T (1)\n" + k_pointer_page + figures + "\nX\nAnalyzing database pages ...\nY (2)\n" +
           k_pointer_page,
       1,
       {"T: dataPages=2 fill=30 dataBytes=2 totalBytes=2", "Y:"},
       {}},
  });
}

// Firebird writes a table header and then the table's pointer page, an index
// header and then the index's shape; a name may start with any white space.
TEST(ParseGstat, HeaderKindFromTheLineAfterIt) {
  // The kind of a header line is decided by the line right after it: a pointer page makes it a
  // table, and an index shape makes it an index.
  const std::string& pointers = k_pointer_page;
  const std::string shape = "\tRoot page: 9, depth: 1, leaf buckets: 2, nodes: 3\n";
  const std::string first = "AAA (128)\n" + pointers + "    Data pages: 5, average fill: 6%\n";
  // Puts the given name as a second table header after AAA, then one index whose leaf count of 2
  // at page size 1 adds 2 index bytes to that table: 7 + 2 = 9.
  const auto followed_by_pointers = [&](const std::string& header) {
    return first + header + " (129)\n" + pointers + "    Data pages: 7, average fill: 8%\n" +
           "    Index IDX (0)\n" + shape;
  };
  std::vector<TextCase> cases;
  // Each name starts with, or is entirely, white space, and some even read "Index X". All must
  // become tables because a pointer page follows.
  for (const char* name : {"\tT", "\u00A0NB", "\u3000Index Z", "    Index X", " \tIndex X",
                           "  Index X", "\u2003 Y", "\t"}) {
    cases.push_back(
        {name,
         followed_by_pointers(name),
         1,
         {"AAA: dataPages=5 fill=6 dataBytes=5 totalBytes=5",
          std::string(name) + ": dataPages=7 fill=8 indexCount=1 indexPages=2 dataBytes=7 "
                              "indexBytes=2 totalBytes=9"},
         {std::string(name) + "/IDX: depth=1 leaf=2 nodes=3 bytes=2"}});
  }
  // The fmt {:?} form escapes the indent, so the trace label shows which blank character the case
  // uses.
  for (const char* indent : {"    ", "\t", "\u3000", "\u00A0"}) {
    cases.push_back({fmt::format("an index header behind {:?}", indent),
                     first + indent + "Index X (1)\n" + shape,
                     1,
                     {"AAA: dataPages=5 fill=6 indexCount=1 indexPages=2 dataBytes=5 indexBytes=2 "
                      "totalBytes=7"},
                     {"AAA/X: depth=1 leaf=2 nodes=3 bytes=2"}});
  }
  // An index header that a pointer page follows is a table. A header followed by a blank line is
  // still an index and stays empty, while a tab-led line with nothing of either kind after it
  // gives nothing. A pointer page that comes after the shape does not turn the index back into a
  // table.
  const std::vector<TextCase> around_the_header = {
      {"the first table named like an index",
       "    Index X (128)\n" + pointers + "    Data pages: 5, average fill: 6%\n",
       1,
       {"    Index X: dataPages=5 fill=6 dataBytes=5 totalBytes=5"},
       {}},
      {"only the very next line decides",
       "T (1)\n" + pointers + "    Index X (2)\n\n" + pointers + "\tT (3)\n\n" + pointers,
       1,
       {"T: indexCount=1"},
       {"T/X:"}},
      {"a pointer page after the index's shape leaves the index alone",
       "T (1)\n" + pointers + "    Index X (2)\n" + shape + pointers,
       1,
       {"T: indexCount=1 indexPages=2 indexBytes=2 totalBytes=2"},
       {"T/X: depth=1 leaf=2 nodes=3 bytes=2"}},
      // Figures and an index before any table belong to none. Between the
      // pages title and the first header Firebird writes nothing but that
      // table's name (and notes on damaged pages), so the lines are its name.
      {"a line of a table header's form without the pointer page is no table",
       "T (128)\ny\n    Data pages: 9, average fill: 9%\n    Index X (0)\n" + shape +
           " V (3)\n\nT (128)\n" + pointers + "    Data pages: 5, average fill: 6%\n",
       1,
       {"T (128)\ny\n    Data pages: 9, average fill: 9%\n    Index X (0)\n" + shape +
        " V (3)\n\nT: dataPages=5 fill=6 dataBytes=5 totalBytes=5"},
       {}},
      {"an index header as the text's last line, without a line break",
       "T (1)\n" + pointers + "    Index X (0)",
       1,
       {"T: indexCount=1"},
       {"T/X:"}},
      {"a table header as the text's last line", "T (1)\n" + pointers + "U (2)\n", 1, {"T:"}, {}},
      {"a header of neither form as the text's last line",
       "T (1)\n" + pointers + "\tU (2)\n",
       1,
       {"T:"},
       {}},
  };
  // The edge cases around a header run after the generated ones in one check_cases call.
  cases.insert(cases.end(), around_the_header.begin(), around_the_header.end());
  check_cases(cases);
}

// The parser's state is one current table and one current index. Figures before any table join the
// first table's name, index figures before any index header are dropped, and a new table header
// ends the index section.
TEST(ParseGstat, LineKindsAndState) {
  // Labels are matched as written: "DEPTH:" and "data pages:" give nothing. Both "depth:" after
  // "Root page" and "Depth:" at the start are read. A malformed average gives 0 but keeps its
  // record count, "45,97" reads as 45.97, and a non-ASCII digit gives 0. With nodes 0 no dupPct
  // appears. At page size 100 the leaf counts 3 and 4 give 300 + 400 = 700.
  check_cases({
      {"empty text", "", 8192, {}, {}},
      {"unrelated text", "nothing here\n  at all (x)\n", 8192, {}, {}},
      // They are the first table's name: nothing else comes there.
      {"index header and figures before any table are ignored",
       "    Index X (1)\n\tDepth: 2, leaf buckets: 3, nodes: 4\n"
       "    Data pages: 5, average fill: 6%\nT (1)\n" +
           k_pointer_page,
       8192,
       {"    Index X (1)\n\tDepth: 2, leaf buckets: 3, nodes: 4\n"
        "    Data pages: 5, average fill: 6%\nT:"},
       {}},
      {"index figures before the table's first index are ignored",
       "T (1)\n" + k_pointer_page +
           "\tDepth: 2, leaf buckets: 3, nodes: 4\n\tTotal dup: 1, max dup: 1\n",
       8192,
       {"T:"},
       {}},
      {"a table header closes the index section",
       "T (1)\n" + k_pointer_page + "    Index I (0)\nU (2)\n" + k_pointer_page +
           "\tDepth: 2, leaf buckets: 3, nodes: 4\n",
       8192,
       {"T: indexCount=1", "U:"},
       {"T/I:"}},
      {"table figures inside an index section still update the table",
       "T (1)\n" + k_pointer_page + "    Index I (0)\n    Data pages: 5, average fill: 6%\n",
       4096,
       {"T: dataPages=5 fill=6 indexCount=1 dataBytes=20480 totalBytes=20480"},
       {"T/I:"}},
      {"both cases of depth and total dup, several indexes, nodes 0",
       "T (1)\n" + k_pointer_page +
           "    Index I (0)\n\tRoot page: 9, depth: 2, leaf buckets: 3, nodes: 4\n"
           "\tAverage node length: 1.00, total dup: 2, max dup: 1\n"
           "    Index J (1)\n\tDepth: 1, leaf buckets: 4, nodes: 0\n\tTotal dup: 0, max dup: 0\n",
       100,
       {"T: indexCount=2 indexPages=7 indexBytes=700 totalBytes=700"},
       {"T/I: depth=2 leaf=3 nodes=4 dup=2 maxDup=1 bytes=300 dupPct=50",
        "T/J: depth=1 leaf=4 bytes=400"}},
      {"other spellings of the labels are not recognised",
       "T (1)\n" + k_pointer_page +
           "    Index I (0)\n\tDEPTH: 2, leaf buckets: 3, nodes: 4\n"
           "    data pages: 5, average fill: 6%\n    average record length: 1.00, total records: "
           "2\n",
       8192,
       {"T: indexCount=1"},
       {"T/I:"}},
      {"both data-page forms",
       "T (1)\n" + k_pointer_page +
           "    Data pages: 40, data page slots: 41, average fill: 71%\n"
           "U (2)\n" +
           k_pointer_page +
           "    Pointer pages: 1, data page slots: 264\n    Data pages: 264, average fill: "
           "83%\n",
       1,
       {"T: dataPages=40 fill=71 dataBytes=40 totalBytes=40",
        "U: dataPages=264 fill=83 dataBytes=264 totalBytes=264"},
       {}},
      {"malformed and comma averages, non-ASCII digits",
       "T (1)\n" + k_pointer_page +
           "    Average record length: 1.2.3, total records: 5\n"
           "U (2)\n" +
           k_pointer_page +
           "    Average record length: 45,97, total records: 200000\n"
           "    Data pages: \u0663, average fill: 5%\n",
       8192,
       {"T: records=5", "U: records=200000 avgRecord=45.97 fill=5"},
       {}},
      {"values beyond 64 bits read 0; byte figures wrap",
       "T (1)\n" + k_pointer_page +
           "    Average record length: 1.50, total records: 99999999999999999999\n"
           "    Data pages: 18446744073709551615, average fill: 5%\n",
       4096,
       {"T: avgRecord=1.5 dataPages=18446744073709551615 fill=5 dataBytes=18446744073709547520 "
        "totalBytes=18446744073709547520"},
       {}},
      // What a BLOB line gives is the BLOB bytes: values that fit on a data
      // page are in the data pages already, however long they are in total.
      {"BLOB bytes are the BLOB pages of the line",
       "T (1)\n" + k_pointer_page +
           "    Blobs: 1, total length: 100, blob pages: 1\n"
           "U (2)\n" +
           k_pointer_page +
           "    Data pages: 10, average fill: 90%\n"
           "    Blobs: 3, total length: 50000, blob pages: 1\n"
           "V (3)\n" +
           k_pointer_page +
           "    Data pages: 10, average fill: 90%\n"
           "    Blobs: 40, total length: 30000, blob pages: 0\n"
           "W (4)\n" +
           k_pointer_page + "    Data pages: 1, average fill: 5%\n",
       4096,
       {"T: blobPages=1 gstatBlobBytes=100 blobBytes=4096 totalBytes=4096 blobPagesKnown",
        "U: dataPages=10 fill=90 blobPages=1 gstatBlobBytes=50000 dataBytes=40960 blobBytes=4096 "
        "totalBytes=45056 blobPagesKnown",
        "V: dataPages=10 fill=90 gstatBlobBytes=30000 dataBytes=40960 totalBytes=40960 "
        "blobPagesKnown",
        "W: dataPages=1 fill=5 dataBytes=4096 totalBytes=4096"},
       {}},
      {"CRLF and a last line without a line break",
       "T (1)\r\n    Primary pointer page: 1, Index root page: 2\r\n    Data pages: 5, average "
       "fill: 6%",
       1,
       {"T: dataPages=5 fill=6 dataBytes=5 totalBytes=5"},
       {}},
      {"the same table name twice gives two records",
       "T (1)\n" + k_pointer_page + "T (1)\n" + k_pointer_page,
       8192,
       {"T:", "T:"},
       {}},
  });
}

}  // namespace
}  // namespace kestrune::analysis
