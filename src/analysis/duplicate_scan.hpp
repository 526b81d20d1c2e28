#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "analysis/progress.hpp"
#include "analysis/records.hpp"

namespace kestrune::fbapi {
class DbConnection;
}

namespace kestrune::analysis {

struct DupScanLimits {
  std::uint64_t columns = 6;                 // the most columns taken, largest first
  std::uint64_t min_bytes = 64ull << 20;     // the least size of a column taken
  std::uint32_t slice_start = 200;           // SQL position of the first sampled byte
  std::uint32_t slice_length = 24;
};

// Fingerprints every value of the largest measured columns by its length and a
// short slice of its bytes, and pairs columns that share fingerprints. A
// column whose statement fails while the connection still answers is left
// out, with a report saying which and why, and appended to `skipped`. Fails
// with the query's text when the connection is lost, or "cancelado".
std::expected<DupReport, std::string> scan_duplicates(fbapi::DbConnection& connection,
                                                      const std::vector<BlobColumn>& measured,
                                                      const DupScanLimits& limits,
                                                      const ProgressSink& sink,
                                                      std::vector<SkippedColumn>& skipped);

}  // namespace kestrune::analysis
