/*
 * Turns a finished analysis report into Portuguese advice texts, each rule appending zero or more
 * lines to one shared output vector. build_findings calls the rules in a fixed order, so the text
 * order is the rule order: skipped-column notes first, then census shares, then table, header and
 * index checks, and duplicate pairs last. Rules that list tables pick them through largest_tables,
 * which filters the tables and stably sorts them by one size field, and some cap how many they
 * show. Every limit sits in the constants below, and shares and ratios fire only when strictly
 * past their limit.
 */
#include "analysis/findings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ranges>
#include <string_view>

#include "analysis/header_stats.hpp"
#include "analysis/number_text.hpp"
#include "analysis/regex.hpp"

namespace kestrune::analysis {

namespace {

// Every rule's limits, in rule order. A share or ratio fires only when it is
// strictly past its limit; the ranges below include both ends.
// Free space: the free pages' share of the file.
constexpr double k_free_share = 0.15;
// BLOB pages: their share of the file.
constexpr double k_blob_share = 0.3;
// Index weight: index and index-root pages against data pages.
constexpr double k_index_to_data = 0.5;
// BLOB efficiency: measured content as a percentage of the BLOB pages, below this.
constexpr double k_blob_efficiency_pct = 90.0;
// Record versions: versions against records.
constexpr double k_versions_per_record = 0.1;
// Transaction gap: next minus oldest transaction.
constexpr std::uint64_t k_transaction_gap = 100000;
// Deep indexes: a depth past this, on pages of 1 up to k_small_page bytes.
constexpr std::uint64_t k_shallow_depth = 3;
constexpr std::uint64_t k_small_page = 4096;
// Many indexes: more indexes than this on one table; the largest few shown.
constexpr std::uint64_t k_many_indexes = 9;
constexpr std::size_t k_many_indexes_shown = 5;
// Discard names: a matching table larger than this (10 MiB).
constexpr std::uint64_t k_discard_min_bytes = 10485760;
// Poor fill: more data pages than this, a fill from 1 to k_poor_fill_pct; the
// largest few shown.
constexpr std::uint64_t k_poor_fill_min_pages = 2000;
// A fill of 0 never fires. count in the statistics parser also stores 0 for a fill it cannot read.
constexpr std::uint64_t k_poor_fill_pct = 59;
constexpr std::size_t k_poor_fill_shown = 3;
// Duplicate content: the first pairs shown.
constexpr std::size_t k_duplicates_shown = 6;

using TableRefs = std::vector<std::reference_wrapper<const TableStats>>;

double as_double(std::uint64_t n) { return static_cast<double>(n); }

// Callers never pass a zero `whole`: total and divisor are clamped to 1, and data_bytes and
// blob_bytes are checked for being above 0 first. Example: percent(30, 200) gives 15.0.
double percent(std::uint64_t part, std::uint64_t whole) {
  return as_double(part) * 100.0 / as_double(whole);
}

std::uint64_t census_bytes(const Census& census, std::string_view key) {
  // The first row with the key wins. A key with no row counts as 0 bytes, so its rule cannot fire.
  const auto row = std::ranges::find(census.rows, key, &CensusRow::key);
  return row == census.rows.end() ? 0 : row->bytes;
}

// Tables passing `keep`, in table order, then stably ordered by `key`,
// largest first; the report's own list keeps its order.
template <typename Keep>
TableRefs largest_tables(const std::vector<TableStats>& tables, Keep keep,
                         std::uint64_t TableStats::*key) {
  TableRefs refs;
  for (const TableStats& table : tables) {
    if (keep(table)) refs.emplace_back(table);
  }
  // The sort is stable, so tables with equal keys keep their table order. Keys 5, 9, 5 come out as
  // the 9, then the first 5, then the second 5.
  std::ranges::stable_sort(refs, std::greater{},
                           [key](const TableStats& table) { return table.*key; });
  return refs;
}

void add_skipped_column_findings(std::vector<std::string>& out,
                                 const std::vector<SkippedColumn>& skipped) {
  for (const SkippedColumn& column : skipped) {
    // Any step other than blobs is named as the duplication step.
    out.push_back(fmt::format("Coluna {}.{} não medida ({}): {}", column.table, column.column,
                              column.step == SkippedStep::blobs ? "BLOBs" : "duplicação",
                              column.reason));
  }
}

// `blobs` is null when the measured content is known to be partial.
void add_census_findings(std::vector<std::string>& out, const Census& census,
                         std::uint64_t page_size, const std::vector<BlobColumn>* blobs) {
  std::uint64_t total = census.totalPages * page_size;
  // An empty census would divide by zero. Clamped to 1, any non-zero byte count in it fires its
  // share. Example: 1000 pages of 4096 bytes give 4,096,000, and 700,000 free bytes are a share of
  // about 0.17, past 0.15.
  if (total == 0) total = 1;
  const std::uint64_t free_bytes = census_bytes(census, "free");
  const std::uint64_t blob_bytes = census_bytes(census, "blob");
  const std::uint64_t data_bytes = census_bytes(census, "data");
  const std::uint64_t index_bytes =
      census_bytes(census, "index") + census_bytes(census, "index_root");

  if (as_double(free_bytes) / as_double(total) > k_free_share) {
    out.push_back(fmt::format(
        "Espaço livre interno de {} ({}% do arquivo). Um backup/restore (gbak) devolveria esse "
        "espaço ao sistema de arquivos.",
        format_bytes(free_bytes), format_whole(percent(free_bytes, total))));
  }
  if (as_double(blob_bytes) / as_double(total) > k_blob_share) {
    out.push_back(fmt::format(
        "BLOBs ocupam {}% da base ({}). O crescimento é conteúdo em blob, não registros — veja o "
        "ranking de colunas BLOB.",
        format_whole(percent(blob_bytes, total)), format_bytes(blob_bytes)));
  }
  // Both sizes must be above 0: without data bytes the ratio would divide by zero. Example: 600
  // index bytes against 1000 data bytes is 0.6, past 0.5, shown as 60.
  if (data_bytes > 0 && index_bytes > 0 && as_double(index_bytes) / as_double(data_bytes) > k_index_to_data) {
    out.push_back(fmt::format(
        "Índices pesam {}% do volume de dados ({} de índice para {} de dados). Vale auditar "
        "índices não usados.",
        format_whole(percent(index_bytes, data_bytes)), format_bytes(index_bytes),
        format_bytes(data_bytes)));
  }
  std::uint64_t content = 0;
  // With a null `blobs` the content stays 0, and the efficiency rule below is skipped.
  if (blobs)
    for (const BlobColumn& column : *blobs) content += column.bytes;
  if (blob_bytes > 0 && content > 0) {
    const double efficiency = percent(content, blob_bytes);
    // Example: 45 MiB of content in 60 MiB of BLOB pages is 75%, below 90, and the finding reports
    // 15 MiB wasted.
    if (efficiency < k_blob_efficiency_pct) {
      const std::uint64_t wasted = content > blob_bytes ? 0 : blob_bytes - content;
      out.push_back(fmt::format(
          "Eficiência de armazenamento de blob em {}%: {} de conteúdo real ocupam {} de páginas "
          "({} desperdiçados em fragmentação). Page size {} é pequeno para o tamanho médio dos "
          "blobs.",
          format_whole(efficiency), format_bytes(content), format_bytes(blob_bytes),
          format_bytes(wasted), page_size));
    }
  }
}

void add_version_finding(std::vector<std::string>& out, const std::vector<TableStats>& tables) {
  std::uint64_t versions = 0;
  std::uint64_t records = 0;
  for (const TableStats& table : tables) {
    // The unsigned sums wrap on overflow instead of failing.
    versions += table.versions;
    records += table.records;
  }
  // With no records, the versions are divided by 1. Any version then fires, shown as versions ×
  // 100 percent.
  const std::uint64_t divisor = records == 0 ? 1 : records;
  if (versions > 0 && as_double(versions) / as_double(divisor) > k_versions_per_record) {
    out.push_back(fmt::format(
        "{} versões de registro para {} registros ({}%): há lixo transacional. Rode um sweep "
        "(gfix -sweep) ou backup/restore.",
        format_thousands(versions), format_thousands(records),
        format_whole(percent(versions, divisor))));
  }
}

void add_transaction_gap_finding(std::vector<std::string>& out,
                                 const std::vector<HeaderEntry>& header) {
  const auto oldest = header_value(header, "Oldest transaction");
  const auto next = header_value(header, "Next transaction");
  // Requiring oldest below next keeps the subtraction from wrapping. Example: oldest 50,000 and
  // next 170,000 give a gap of 120,000, past 100,000.
  if (!oldest || !next || *oldest >= *next || *next - *oldest <= k_transaction_gap) return;
  out.push_back(fmt::format(
      "Gap de transações de {} (oldest {} → next {}): há transação antiga presa, impedindo a "
      "coleta de versões.",
      format_thousands(*next - *oldest), format_thousands(*oldest), format_thousands(*next)));
}

void add_deep_index_finding(std::vector<std::string>& out, const std::vector<IndexStats>& indexes,
                            std::uint64_t page_size) {
  // Depth above 3 means 4 or more, as the text says.
  const auto deep = std::ranges::count_if(indexes, [](const IndexStats& i) { return i.depth > k_shallow_depth; });
  // A page size of 0 is left out, as are pages above 4096 bytes.
  if (deep > 0 && page_size >= 1 && page_size <= k_small_page) {
    out.push_back(fmt::format(
        "{} índices com depth ≥ 4 e page size de apenas {} bytes. Aumentar o page size para "
        "8192/16384 reduz a profundidade e o I/O por busca.",
        deep, page_size));
  }
}

void add_many_indexes_findings(std::vector<std::string>& out,
                               const std::vector<TableStats>& tables) {
  // Only tables with 10 or more indexes qualify. They are ordered by index bytes, and the first
  // five are shown.
  const TableRefs many = largest_tables(
      tables, [](const TableStats& t) { return t.indexCount > k_many_indexes; }, &TableStats::indexBytes);
  for (const TableStats& table : many | std::views::take(k_many_indexes_shown)) {
    out.push_back(
        fmt::format("{} tem {} índices somando {} — candidata a revisão de índices redundantes.",
                    table.name, table.indexCount, format_bytes(table.indexBytes)));
  }
}

// A name ending in a word that marks a copy or leftover, or in a date-like
// run of digits (VENDAS_20230115), after an underscore or a word boundary.
const Regex& discard_name() {
  // Compiled once, on the first call, and shared after that. The match is case-insensitive and
  // must reach the end of the name. "VENDAS_BKP" matches and "CLIENTES" does not.
  static const Regex pattern = Regex::compile_constant(
      R"((?i)(_|\b)(REMOVER|REMOVE|BKP|BACKUP|OLD|ANTIG|TEMP|TMP|TESTE|COPIA|\d{6,8})$)");
  return pattern;
}

void add_discard_name_findings(std::vector<std::string>& out,
                               const std::vector<TableStats>& tables) {
  // Every table is a candidate, largest first by total bytes. Unlike the other table rules, every
  // match is reported, with no cap.
  const TableRefs by_size = largest_tables(
      tables, [](const TableStats&) { return true; }, &TableStats::totalBytes);
  // One match buffer serves every search, and the pattern has two groups.
  RegexMatch match(2);
  for (const TableStats& table : by_size) {
    // A name that matches still needs more than 10 MiB to be reported.
    if (!discard_name().search(table.name, match) || table.totalBytes <= k_discard_min_bytes) continue;
    out.push_back(fmt::format(
        "Tabela '{}' ({}, {} registros) tem nome de descarte — confirmar se ainda é necessária.",
        table.name, format_bytes(table.totalBytes), format_thousands(table.records)));
  }
}

void add_poor_fill_findings(std::vector<std::string>& out, const std::vector<TableStats>& tables) {
  // Qualifies only with more than 2000 data pages and a fill from 1 to 59. Tables are ordered by
  // data pages, and the first three are shown.
  const TableRefs poor = largest_tables(
      tables, [](const TableStats& t) { return t.dataPages > k_poor_fill_min_pages && t.fill >= 1 && t.fill <= k_poor_fill_pct; },
      &TableStats::dataPages);
  for (const TableStats& table : poor | std::views::take(k_poor_fill_shown)) {
    out.push_back(
        fmt::format("{} com fill de apenas {}% em {} de dados — páginas mal aproveitadas.",
                    table.name, table.fill, format_bytes(table.dataBytes)));
  }
}

void add_duplicate_findings(std::vector<std::string>& out, const DupReport& dup) {
  // The pairs are taken in the report's own order, not re-sorted here.
  for (const DupPair& pair : dup.pairs | std::views::take(k_duplicates_shown)) {
    out.push_back(fmt::format(
        "DUPLICAÇÃO: {}% dos blobs de {} ({} registros) têm conteúdo idêntico a {} — cerca de {} "
        "redundantes.",
        format_whole(pair.pct), pair.column, format_thousands(pair.matched), pair.alsoIn,
        format_bytes(pair.redundantBytes)));
  }
}

}  // namespace

std::vector<std::string> build_findings(const Report& report,
                                        const std::vector<SkippedColumn>& skipped) {
  std::vector<std::string> out;
  add_skipped_column_findings(out, skipped);
  // A single skipped BLOB column makes the measured content partial. The efficiency rule then gets
  // a null list and stays silent.
  const bool blobs_partial = std::ranges::any_of(
      skipped, [](const SkippedColumn& column) { return column.step == SkippedStep::blobs; });
  // Without a census the four census rules are skipped. The other rules still run.
  if (report.census)
    add_census_findings(out, *report.census, report.pageSize,
                        blobs_partial ? nullptr : &report.blobs);
  add_version_finding(out, report.tables);
  add_transaction_gap_finding(out, report.header);
  add_deep_index_finding(out, report.indexes, report.pageSize);
  add_many_indexes_findings(out, report.tables);
  add_discard_name_findings(out, report.tables);
  add_poor_fill_findings(out, report.tables);
  // Duplicate pairs are reported only when the report holds a duplication result.
  if (report.dup) add_duplicate_findings(out, *report.dup);
  return out;
}

}  // namespace kestrune::analysis
