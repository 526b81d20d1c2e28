#pragma once

#include <expected>
#include <string>
#include <vector>

#include "analysis/progress.hpp"
#include "analysis/records.hpp"

namespace kestrune::fbapi {
class DbConnection;
}

namespace kestrune::analysis {

struct BlobColumnRef {
  std::string table;
  std::string column;
};

// Every BLOB column of the user tables (views and system tables left out),
// ordered by table name, then column name. Fails with the query's text.
std::expected<std::vector<BlobColumnRef>, std::string> list_blob_columns(
    fbapi::DbConnection& connection);

// The listed columns that measure_blobs measures, in their order: those of
// tables that the statistics of `tables` did not see empty.
std::vector<const BlobColumnRef*> columns_to_measure(const std::vector<BlobColumnRef>& columns,
                                                     const std::vector<TableStats>& tables);

// Counts the non-NULL values of each listed column and their bytes, skipping
// tables the statistics saw empty, and sets every table's payload, then its
// BLOB and total bytes (table_bytes.hpp) with pages of `page_size` bytes.
// Returns the columns largest first. A column whose statement fails while the
// connection still answers is left out, with a report saying which and why,
// and appended to `skipped`.
// Fails with the query's text when the connection is lost, or "cancelado";
// the tables are untouched then.
std::expected<std::vector<BlobColumn>, std::string> measure_blobs(
    fbapi::DbConnection& connection, const std::vector<BlobColumnRef>& columns,
    std::vector<TableStats>& tables, std::uint64_t page_size, const ProgressSink& sink,
    std::vector<SkippedColumn>& skipped);

}  // namespace kestrune::analysis
