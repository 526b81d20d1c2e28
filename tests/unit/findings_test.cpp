/*
 * Checks build_findings, which reads a Report of database statistics and returns advice texts in a
 * fixed order of rules. Input mirrors the Report fields with defaults, and run copies it into a
 * Report and passes the skipped columns alongside. The helpers build census rows, BLOB columns,
 * tables, indexes and duplicate pairs, filling only the fields a rule reads. check_cases compares
 * the whole list of texts, so an empty expected list asserts that no rule fired. Most cases sit on
 * a rule's threshold and just past it. Sizes print in binary units with a decimal comma, counts
 * with dot separators.
 */
#include "analysis/findings.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrune::analysis {
namespace {

using Texts = std::vector<std::string>;

constexpr std::uint64_t k_page = 8192;
constexpr std::uint64_t k_mib = 1048576;

// Every field but page_size starts empty, so a case fills only what its rule reads.
struct Input {
  std::vector<HeaderEntry> header = {};
  std::uint64_t page_size = k_page;
  std::optional<Census> census = {};
  std::vector<TableStats> tables = {};
  std::vector<IndexStats> indexes = {};
  std::vector<BlobColumn> blobs = {};
  std::optional<DupReport> dup = {};
  std::vector<SkippedColumn> skipped = {};
};

// Copies each Input field into the Report before building the findings.
Texts run(const Input& in) {
  Report report;
  report.header = in.header;
  report.pageSize = in.page_size;
  report.census = in.census;
  report.tables = in.tables;
  report.indexes = in.indexes;
  report.blobs = in.blobs;
  report.dup = in.dup;
  return build_findings(report, in.skipped);
}

// Rows by key with their page counts; bytes as the census writes them.
Census census_of(std::uint64_t total_pages,
                 std::initializer_list<std::pair<const char*, std::uint64_t>> rows,
                 std::uint64_t page_size = k_page) {
  // Label equals key and pct stays 0. Bytes are pages × page_size, so 160 pages of 8192 give
  // 1,310,720 bytes.
  Census census{.totalPages = total_pages, .rows = {}};
  for (const auto& [key, pages] : rows) {
    census.rows.push_back(
        CensusRow{.key = key, .label = key, .pages = pages, .bytes = pages * page_size, .pct = 0});
  }
  return census;
}

std::vector<BlobColumn> blob_bytes(std::initializer_list<std::uint64_t> sizes) {
  std::vector<BlobColumn> columns;
  for (const std::uint64_t bytes : sizes) {
    // Each size becomes one column of DOCS.ARQUIVO with a count of 1.
    columns.push_back(BlobColumn{.table = "DOCS", .column = "ARQUIVO", .count = 1, .bytes = bytes});
  }
  return columns;
}

TableStats table(std::string name) { return TableStats{.name = std::move(name)}; }

TableStats with_versions(std::uint64_t records, std::uint64_t versions) {
  TableStats t = table("T");
  t.records = records;
  t.versions = versions;
  return t;
}

TableStats with_indexes(std::string name, std::uint64_t count, std::uint64_t bytes) {
  TableStats t = table(std::move(name));
  t.indexCount = count;
  t.indexBytes = bytes;
  return t;
}

TableStats with_total(std::string name, std::uint64_t total, std::uint64_t records = 0) {
  TableStats t = table(std::move(name));
  t.totalBytes = total;
  t.records = records;
  return t;
}

TableStats with_fill(std::string name, std::uint64_t data_pages, std::uint64_t fill) {
  TableStats t = table(std::move(name));
  t.dataPages = data_pages;
  t.fill = fill;
  t.dataBytes = data_pages * k_page;
  return t;
}

IndexStats index_of_depth(std::uint64_t depth) {
  return IndexStats{.table = "T", .name = "I", .depth = depth};
}

DupPair pair(std::string column, std::string also_in, std::uint64_t matched, double pct,
             std::uint64_t redundant) {
  // Total equals matched, so the pct argument alone sets the percentage shown.
  return DupPair{.column = std::move(column),
                 .alsoIn = std::move(also_in),
                 .matched = matched,
                 .total = matched,
                 .pct = pct,
                 .redundantBytes = redundant};
}

struct Case {
  const char* what;
  Input input;
  Texts texts;
};

void check_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.input), c.texts);
  }
}

// Free: 160 × 8192 = 1,310,720 bytes, 1.25 MiB shown as "1,2 MiB", 16% of 1000 pages. Index: (150
// + 60) / 400 = 52.5%, shown as 52, with index_root counted as index. BLOB: 1,500,000 of 300 ×
// 8192 = 2,457,600 bytes is 61%, and the 957,600 bytes wasted are about 935.2 KiB. Duplicates:
// 52,428,800 bytes is 50 MiB.
TEST(BuildFindings, WorkedExamples) {
  check_cases({
      {"free space",
       {.census = census_of(1000, {{"free", 160}})},
       {"Espaço livre interno de 1,2 MiB (16% do arquivo). Um backup/restore (gbak) devolveria "
        "esse espaço ao sistema de arquivos."}},
      {"index weight",
       {.census = census_of(1000, {{"data", 400}, {"index", 150}, {"index_root", 60}})},
       {"Índices pesam 52% do volume de dados (1,6 MiB de índice para 3,1 MiB de dados). Vale "
        "auditar índices não usados."}},
      {"BLOB efficiency",
       {.census = census_of(1000, {{"blob", 300}}), .blobs = blob_bytes({1000000, 500000})},
       {"Eficiência de armazenamento de blob em 61%: 1,4 MiB de conteúdo real ocupam 2,3 MiB de "
        "páginas (935,2 KiB desperdiçados em fragmentação). Page size 8192 é pequeno para o "
        "tamanho médio dos blobs."}},
      {"duplicate content",
       {.dup = DupReport{{pair("DOCS.ARQUIVO", "DOCS_BKP.ARQUIVO", 1200, 80.0, 52428800)}}},
       {"DUPLICAÇÃO: 80% dos blobs de DOCS.ARQUIVO (1.200 registros) têm conteúdo idêntico a "
        "DOCS_BKP.ARQUIVO — cerca de 50,0 MiB redundantes."}},
  });
}

// Free space must exceed 15%. With zero total pages the divisor is 1: 8192 × 100 = 819200%. BLOB
// pages must exceed 30%; 301 pages is 30.1%, shown as 30. Index weight must exceed half; 201/400 =
// 50.25%, shown as 50. BLOB efficiency: 2,211,840 / 2,457,600 is exactly 90%, which is silent.
// BLOBs without BLOB pages, or measured at zero bytes, are silent too.
TEST(BuildFindings, CensusRulesAtTheirBoundaries) {
  check_cases({
      {"no census silences the census rules",
       {.tables = {with_total("T", 1)}, .blobs = blob_bytes({1})},
       {}},
      {"free space of exactly 15%", {.census = census_of(1000, {{"free", 150}})}, {}},
      {"census of zero bytes divides by 1",
       {.census = census_of(0, {{"free", 1}})},
       {"Espaço livre interno de 8,0 KiB (819200% do arquivo). Um backup/restore (gbak) "
        "devolveria esse espaço ao sistema de arquivos."}},
      {"BLOB pages of exactly 30%", {.census = census_of(1000, {{"blob", 300}})}, {}},
      {"BLOB pages just over 30%",
       {.census = census_of(1000, {{"blob", 301}})},
       {"BLOBs ocupam 30% da base (2,4 MiB). O crescimento é conteúdo em blob, não registros — "
        "veja o ranking de colunas BLOB."}},
      {"index pages without data pages", {.census = census_of(1000, {{"index", 150}})}, {}},
      {"index weight of exactly half",
       {.census = census_of(1000, {{"data", 400}, {"index", 100}, {"index_root", 100}})},
       {}},
      {"index weight just over half",
       {.census = census_of(1000, {{"data", 400}, {"index", 201}})},
       {"Índices pesam 50% do volume de dados (1,6 MiB de índice para 3,1 MiB de dados). Vale "
        "auditar índices não usados."}},
      {"BLOB efficiency of exactly 90%",
       {.census = census_of(1000, {{"blob", 300}}), .blobs = blob_bytes({2211840})},
       {}},
      {"measured BLOBs without BLOB pages",
       {.census = census_of(1000, {{"data", 10}}), .blobs = blob_bytes({5000})},
       {}},
      {"BLOB columns measured empty",
       {.census = census_of(1000, {{"blob", 300}}), .blobs = blob_bytes({0, 0})},
       {}},
  });
}

TEST(BuildFindings, VersionsAndTransactionGap) {
  // Builds header entries, leaving out either transaction when its value is null.
  const auto header = [](const char* oldest, const char* next) {
    std::vector<HeaderEntry> entries{{"Page size", "8192"}};
    if (oldest) entries.emplace_back("Oldest transaction", oldest);
    if (next) entries.emplace_back("Next transaction", next);
    return entries;
  };
  // Versions must exceed a tenth of records, summed over tables: 110/1000 = 11%. With zero records
  // the divisor is 1: 150 × 100 = 15000%. The gap, next minus oldest, must exceed 100000. A next
  // below oldest, a missing entry or a non-numeric value all give nothing.
  check_cases({
      {"versions of exactly a tenth", {.tables = {with_versions(1000, 100)}}, {}},
      {"versions summed over tables",
       {.tables = {with_versions(600, 60), with_versions(400, 50)}},
       {"110 versões de registro para 1.000 registros (11%): há lixo transacional. Rode um sweep "
        "(gfix -sweep) ou backup/restore."}},
      {"versions without records",
       {.tables = {with_versions(0, 150)}},
       {"150 versões de registro para 0 registros (15000%): há lixo transacional. Rode um sweep "
        "(gfix -sweep) ou backup/restore."}},
      {"gap of exactly 100000", {.header = header("5", "100005")}, {}},
      {"gap of 100001",
       {.header = header("5", "100006")},
       {"Gap de transações de 100.001 (oldest 5 → next 100.006): há transação antiga presa, "
        "impedindo a coleta de versões."}},
      {"next below oldest", {.header = header("200000", "5")}, {}},
      {"next transaction missing", {.header = header("5", nullptr)}, {}},
      {"oldest transaction not a number", {.header = header("abc", "900000")}, {}},
  });
}

// Depth counts only on 4096-byte pages: depths 4, 3 and 5 give 2, and 8192-byte pages stay silent
// even at depth 9. A table needs 10 or more indexes; 81920 bytes prints as 80 KiB. Of six tables,
// the five with the most index bytes fire: C and D tie and keep table order, and A is dropped.
TEST(BuildFindings, IndexRules) {
  std::vector<TableStats> six;
  for (const auto& [name, mib] :
       {std::pair{"A", 10}, {"B", 60}, {"C", 30}, {"D", 30}, {"E", 50}, {"F", 20}}) {
    six.push_back(with_indexes(name, 12, mib * k_mib));
  }
  check_cases({
      {"deep indexes on 4096-byte pages",
       {.page_size = 4096, .indexes = {index_of_depth(4), index_of_depth(3), index_of_depth(5)}},
       {"2 índices com depth ≥ 4 e page size de apenas 4096 bytes. Aumentar o page size para "
        "8192/16384 reduz a profundidade e o I/O por busca."}},
      {"deep indexes on 8192-byte pages", {.indexes = {index_of_depth(9)}}, {}},
      {"depth 3 is not deep", {.page_size = 4096, .indexes = {index_of_depth(3)}}, {}},
      {"nine indexes", {.tables = {with_indexes("T", 9, k_mib)}}, {}},
      {"ten indexes",
       {.tables = {with_indexes("T", 10, 81920)}},
       {"T tem 10 índices somando 80,0 KiB — candidata a revisão de índices redundantes."}},
      {"the five largest of six, equal sizes in table order",
       {.tables = six},
       {"B tem 12 índices somando 60,0 MiB — candidata a revisão de índices redundantes.",
        "E tem 12 índices somando 50,0 MiB — candidata a revisão de índices redundantes.",
        "C tem 12 índices somando 30,0 MiB — candidata a revisão de índices redundantes.",
        "D tem 12 índices somando 30,0 MiB — candidata a revisão de índices redundantes.",
        "F tem 12 índices somando 20,0 MiB — candidata a revisão de índices redundantes."}},
  });
}

TEST(BuildFindings, DiscardNames) {
  // One byte over 10 MiB; a table must be larger than 10 MiB to fire.
  constexpr std::uint64_t big = 10485761;
  const std::vector<TableStats> names = {
      with_total("VENDAS_GOLD", 90 * k_mib),  // no boundary before OLD
      with_total("CLIENTES_OLD", 20 * k_mib, 1234567),
      with_total("TEMP_VENDAS", 90 * k_mib),  // the word must end the name
      with_total("clientes_bkp", 30 * k_mib),
      with_total("A\u00C7\u00C3OTEMP", 90 * k_mib),  // accented letters are word characters
      with_total("OLD", big),
      with_total("VENDAS_20230115", 40 * k_mib, 5),
      with_total("VENDAS_12345", 90 * k_mib),      // too few digits for a date
      with_total("VENDAS_123456789", 90 * k_mib),  // too many
      with_total("C\u00D3PIA_TEMP", 25 * k_mib),
  };
  // The matches are sorted by total bytes, largest first, with record counts dot-separated.
  check_cases({
      {"matching names fire, largest first",
       {.tables = names},
       {"Tabela 'VENDAS_20230115' (40,0 MiB, 5 registros) tem nome de descarte — confirmar se "
        "ainda é necessária.",
        "Tabela 'clientes_bkp' (30,0 MiB, 0 registros) tem nome de descarte — confirmar se ainda "
        "é necessária.",
        "Tabela 'C\u00D3PIA_TEMP' (25,0 MiB, 0 registros) tem nome de descarte — confirmar se "
        "ainda é necessária.",
        "Tabela 'CLIENTES_OLD' (20,0 MiB, 1.234.567 registros) tem nome de descarte — confirmar "
        "se ainda é necessária.",
        "Tabela 'OLD' (10,0 MiB, 0 registros) tem nome de descarte — confirmar se ainda é "
        "necessária."}},
      {"exactly 10 MiB", {.tables = {with_total("X_OLD", 10485760)}}, {}},
  });
}

TEST(BuildFindings, PoorlyFilledTables) {
  const auto text = [](const char* name, int fill, const char* size) {
    return std::string(name) + " com fill de apenas " + std::to_string(fill) + "% em " + size +
           " de dados — páginas mal aproveitadas.";
  };
  // A table needs more than 2000 data pages and a fill from 1 to 59. 2001 × 8192 = 16,392,192
  // bytes, about 15.6 MiB. T and U tie and keep table order. Of four tables the three with most
  // pages fire: C 62.5 MiB, D 31.25 shown as 31,2, A 23.4; B is dropped.
  check_cases({
      {"2000 data pages", {.tables = {with_fill("T", 2000, 30)}}, {}},
      {"fill 0 and 60", {.tables = {with_fill("T", 5000, 0), with_fill("U", 5000, 60)}}, {}},
      {"2001 pages, fill 1 and 59",
       {.tables = {with_fill("T", 2001, 59), with_fill("U", 2001, 1)}},
       {text("T", 59, "15,6 MiB"), text("U", 1, "15,6 MiB")}},
      {"the three largest by data pages",
       {.tables = {with_fill("A", 3000, 10), with_fill("B", 2500, 10), with_fill("C", 8000, 10),
                   with_fill("D", 4000, 10)}},
       {text("C", 10, "62,5 MiB"), text("D", 10, "31,2 MiB"), text("A", 10, "23,4 MiB")}},
  });
}

// Seven pairs are stored, and only the first six appear, in stored order; 50.5% is shown as 50%.
TEST(BuildFindings, DuplicatePairsInStoredOrderUpToSix) {
  DupReport dup;
  for (int i = 1; i <= 7; ++i) {
    dup.pairs.push_back(pair("T.C" + std::to_string(i), "U.C", 10, 50.5, k_mib));
  }
  const Texts texts = run({.dup = dup});
  ASSERT_EQ(texts.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(texts[i], "DUPLICAÇÃO: 50% dos blobs de T.C" + std::to_string(i + 1) +
                            " (10 registros) têm conteúdo idêntico a U.C — cerca de 1,0 MiB "
                            "redundantes.");
  }
}

// One Report that makes each rule fire once, with the census sized at 4096-byte pages. Versions
// are 5 of 10 records, 50%, and the gap is 199999. The texts must start in this fixed order of
// rules.
TEST(BuildFindings, RulesInFixedOrder) {
  const Input all{
      .header = {{"Oldest transaction", "1"}, {"Next transaction", "200000"}},
      .page_size = 4096,
      .census =
          census_of(1000, {{"free", 200}, {"blob", 350}, {"data", 300}, {"index", 200}}, 4096),
      .tables = {with_versions(10, 5), with_indexes("MUITOS", 10, 1),
                 with_total("X_OLD", 20 * k_mib), with_fill("RALA", 2001, 20)},
      .indexes = {index_of_depth(4)},
      .blobs = blob_bytes({1000}),
      .dup = DupReport{{pair("A.B", "C.D", 1, 100.0, 1)}},
  };
  const Texts texts = run(all);
  const std::vector<std::string> starts = {
      "Espaço livre", "BLOBs ocupam", "Índices pesam",  "Eficiência", "5 versões", "Gap",
      "1 índices",    "MUITOS tem",   "Tabela 'X_OLD'", "RALA com",   "DUPLICAÇÃO"};
  ASSERT_EQ(texts.size(), starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    EXPECT_TRUE(texts[i].starts_with(starts[i])) << texts[i];
  }
}

}  // namespace
}  // namespace kestrune::analysis
