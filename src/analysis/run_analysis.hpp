#pragma once

#include <expected>
#include <string>

#include "analysis/progress.hpp"
#include "analysis/records.hpp"

namespace kestrune::analysis {

// One whole analysis on the calling thread: loads the client library, reads
// the header and full statistics, counts the pages of a local file, measures
// and samples the BLOB columns when asked, and builds the findings. Every
// resource is released on every path, the library last. Fails with the first
// failure's text ("cancelado" when cancellation was requested).
std::expected<Report, std::string> run_analysis(Params params, const ProgressSink& sink);

// The least column size for the duplicate scan, in bytes: `min_mb` MiB,
// truncated, with NaN and negative values giving 0 and overflow saturating.
std::uint64_t dup_min_bytes(std::optional<double> min_mb);

}  // namespace kestrune::analysis
