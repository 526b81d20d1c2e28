#pragma once

#include <cstdint>

#include "analysis/records.hpp"

namespace kestrune::analysis {

// Sets `blobBytes` and then `totalBytes` of a table from its other figures.
// Where the statistics count the table's BLOB pages, its BLOB bytes are those
// pages: a BLOB small enough to stay on its record's data page is in the data
// pages already, and counting its length again would make tables larger than
// the file.
// Statistics without BLOB lines (Firebird 2.5) leave the larger of their total
// length and the measured payload (0 until measured).
void settle_blob_and_total_bytes(TableStats& table, std::uint64_t page_size);

}  // namespace kestrune::analysis
