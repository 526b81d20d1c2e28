#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "analysis/progress.hpp"
#include "analysis/records.hpp"
#include "platform/sequential_file.hpp"

namespace kestrune::analysis {

using CensusClock = std::function<std::chrono::steady_clock::time_point()>;

// How the census reads; tests shrink the block and drive the clock.
struct CensusTuning {
  std::uint64_t block_pages = 8192;
  // Bounds the one buffer for very large page sizes.
  std::uint64_t max_block_bytes = std::uint64_t{256} << 20;
  CensusClock now = [] { return std::chrono::steady_clock::now(); };
};

// Whole pages per read block: `block_pages`, fewer when that would pass
// `max_block_bytes`, never fewer than one.
std::uint64_t census_block_pages(std::uint64_t page_size, const CensusTuning& tuning);

// The census progress text for `counted` bytes read in `elapsed` time.
std::string census_progress_message(std::uint64_t counted, std::chrono::nanoseconds elapsed);

// Counts the whole pages of `file` by their first byte, reporting stage
// "census" at most once per block and at least 151 ms apart. `file_size`
// gives the percentage when known. Fails with the system's text on a read
// error, "cancelado" when cancellation is requested after a full block, or a
// text saying the buffer could not be had. The file is closed on every path.
std::expected<Census, std::string> run_census(platform::SequentialFile file,
                                              std::uint64_t page_size,
                                              std::optional<std::uint64_t> file_size,
                                              const ProgressSink& sink,
                                              const CensusTuning& tuning = {});

}  // namespace kestrune::analysis
