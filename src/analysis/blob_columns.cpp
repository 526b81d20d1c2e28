/*
 * Measures the BLOB columns of the user tables. list_blob_columns reads the catalogue for every
 * field of type 261 outside views and system tables. measure_blobs takes that list and the table
 * statistics, keeps through columns_to_measure only the columns of tables with records, and runs
 * one count-and-sum statement per column, skipping a column whose statement fails while the
 * connection still answers. Only after the last column does it sort the results and rewrite each
 * table's BLOB payload and the byte figures derived from it, so any early return leaves the tables
 * as they were.
 */
#include "analysis/blob_columns.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "analysis/cancel.hpp"
#include "analysis/decimal_text.hpp"
#include "analysis/table_bytes.hpp"
#include "fbapi/query.hpp"

namespace kestrune::analysis {
namespace {

// Names come as their stored bytes, padding included: trim() in SQL would also
// take a leading blank that belongs to a quoted name, and Firebird 3's
// conversion of its metadata character set breaks characters of four bytes.
constexpr std::string_view k_list_sql =
    "select cast(rf.rdb$relation_name as varchar(252) character set octets), "
    "cast(rf.rdb$field_name as varchar(252) character set octets) from rdb$relation_fields rf "
    "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source join rdb$relations r on "
    "r.rdb$relation_name = rf.rdb$relation_name where f.rdb$field_type = 261 and "
    "r.rdb$view_blr is null and coalesce(r.rdb$system_flag, 0) = 0 order by "
    "rf.rdb$relation_name, rf.rdb$field_name";

// Both figures are cast to varchar(24) so they arrive as text that cell_number parses, and
// coalesce turns the sum over a column with no non-NULL values into 0 rather than NULL.
std::string measure_sql(const BlobColumnRef& ref) {
  return fmt::format(
      "select cast(count(*) as varchar(24)), cast(coalesce(sum(octet_length({0})), 0) as "
      "varchar(24)) from {1} where {0} is not null",
      fbapi::quote_identifier(ref.column), fbapi::quote_identifier(ref.table));
}

// A missing cell or text that read_u64 cannot parse gives 0, so an odd row counts as empty instead
// of failing the column.
std::uint64_t cell_number(const fbapi::QueryRow& row, std::size_t i) {
  return i < row.size() ? read_u64(fbapi::column_text(row[i])).value_or(0) : 0;
}

// Sums the bytes of every measured column per table; columns A with 2000 bytes and B with 1000 on
// table T give T a payload of 3000. Tables with no measured column (empty, skipped or without
// BLOBs) get a payload of 0, and every table is settled again.
void rewrite_table_blob_figures(const std::vector<BlobColumn>& measured,
                                std::vector<TableStats>& tables, std::uint64_t page_size) {
  std::unordered_map<std::string, std::uint64_t> payload_by_table;
  for (const auto& column : measured) payload_by_table[column.table] += column.bytes;
  for (auto& table : tables) {
    const auto found = payload_by_table.find(table.name);
    table.blobPayload = found == payload_by_table.end() ? 0 : found->second;
    settle_blob_and_total_bytes(table, page_size);
  }
}

}  // namespace

std::expected<std::vector<BlobColumnRef>, std::string> list_blob_columns(
    fbapi::DbConnection& connection) {
  std::vector<BlobColumnRef> columns;
  auto ran = fbapi::run_query(connection, k_list_sql, [&](fbapi::QueryRow&& row) {
    // Rows arrive in the statement's order, by table and then column name, which the returned list
    // keeps.
    columns.push_back({fbapi::name_text(row.at(0)), fbapi::name_text(row.at(1))});
    return true;
  });
  if (!ran) return std::unexpected(std::move(ran.error()));
  return columns;
}

std::vector<const BlobColumnRef*> columns_to_measure(const std::vector<BlobColumnRef>& columns,
                                                     const std::vector<TableStats>& tables) {
  // The set holds views of the table names and the result holds pointers into `columns`, so both
  // vectors must stay alive and unchanged while the result is used.
  std::unordered_set<std::string_view> empty_tables;
  for (const auto& table : tables)
    if (table.records == 0) empty_tables.insert(table.name);
  std::vector<const BlobColumnRef*> to_measure;
  for (const auto& ref : columns)
    if (!empty_tables.contains(ref.table)) to_measure.push_back(&ref);
  return to_measure;
}

std::expected<std::vector<BlobColumn>, std::string> measure_blobs(
    fbapi::DbConnection& connection, const std::vector<BlobColumnRef>& columns,
    std::vector<TableStats>& tables, std::uint64_t page_size, const ProgressSink& sink,
    std::vector<SkippedColumn>& skipped) {
  const std::vector<const BlobColumnRef*> to_measure = columns_to_measure(columns, tables);
  const std::size_t n = to_measure.size();
  std::vector<BlobColumn> measured;
  measured.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Checked before each column; returning here skips the rewrite, so the tables keep their
    // earlier figures.
    if (cancellation_pending()) return std::unexpected(std::string("cancelado"));
    const BlobColumnRef& ref = *to_measure[i];
    // The percentage counts columns already done: with 4 columns the reports show 0, 25, 50 and
    // 75. The max with 1 keeps the division defined when nothing is listed.
    const double pct =
        static_cast<double>(i) * 100.0 / static_cast<double>(std::max<std::size_t>(n, 1));
    sink("blobs", pct, fmt::format("BLOBs {}/{} · {}.{}", i + 1, n, ref.table, ref.column));

    BlobColumn column{.table = ref.table, .column = ref.column};
    auto ran = fbapi::run_query(connection, measure_sql(ref), [&](fbapi::QueryRow&& row) {
      column.count = cell_number(row, 0);
      column.bytes = cell_number(row, 1);
      return true;
    });
    if (!ran) {
      // A failed statement on a dead connection ends the whole measurement; on a live one only
      // this column is dropped.
      if (!fbapi::connection_answers(connection)) return std::unexpected(std::move(ran.error()));
      sink("blobs", pct,
           fmt::format("BLOBs {}/{} · {}.{} ignorada: {}", i + 1, n, ref.table, ref.column,
                       ran.error()));
      skipped.push_back({ref.table, ref.column, SkippedStep::blobs, std::move(ran.error())});
      continue;
    }
    // A column whose values are all NULL has a count of 0 and gets an average of 0 instead of a
    // division by zero.
    column.avg = column.count == 0
                     ? 0.0
                     : static_cast<double>(column.bytes) / static_cast<double>(column.count);
    measured.push_back(std::move(column));
  }

  // The stable sort keeps the list's table-then-column order among columns with equal bytes.
  std::ranges::stable_sort(measured, std::ranges::greater{}, &BlobColumn::bytes);
  rewrite_table_blob_figures(measured, tables, page_size);
  return measured;
}

}  // namespace kestrune::analysis
