#include "analysis/table_bytes.hpp"

#include <algorithm>

namespace kestrune::analysis {

void settle_blob_and_total_bytes(TableStats& table, std::uint64_t page_size) {
  // Unsigned arithmetic wraps on absurd inputs instead of failing the run.
  table.blobBytes = table.blobPagesKnown ? page_size * table.blobPages
                                         : std::max(table.gstatBlobBytes, table.blobPayload);
  table.totalBytes = table.dataBytes + table.indexBytes + table.blobBytes;
}

}  // namespace kestrune::analysis
