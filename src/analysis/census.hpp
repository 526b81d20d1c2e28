#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/progress.hpp"
#include "analysis/records.hpp"
#include "platform/sequential_file.hpp"

namespace kestrune::analysis {

using CensusClock = std::function<std::chrono::steady_clock::time_point()>;

// How the census reads; tests shrink the sizes and drive the clock.
struct CensusTuning {
  // Cancellation is polled and progress reported once per block.
  std::uint64_t block_pages = 8192;
  // Keeps the polls frequent for very large page sizes.
  std::uint64_t max_block_bytes = std::uint64_t{256} << 20;
  // A block is read in pieces of about this size into one buffer: small
  // enough to stay in the processor's cache, which makes the copy out of the
  // page cache as fast as a plain read of the file, and large enough that the
  // calls cost nothing.
  std::uint64_t read_bytes = std::uint64_t{1} << 20;
  CensusClock now = [] { return std::chrono::steady_clock::now(); };
};

// Whole pages per block: `block_pages`, fewer when that would pass
// `max_block_bytes`, never fewer than one. `page_size` is at least 1.
std::uint64_t census_block_pages(std::uint64_t page_size, const CensusTuning& tuning);

// The census progress text for `counted` bytes read in `elapsed` time.
std::string census_progress_message(std::uint64_t counted, std::chrono::nanoseconds elapsed);

// Counts the whole pages of `files`, one after the other, by their type, with
// the pages that the page inventory marks free as free (PageTally;
// `page_size` at least 1: the run refuses a page size of 0 before the
// census), reporting stage
// "census" at most once per block and at least 151 ms apart. `file_size`
// gives the percentage when known. Fails with the system's text on a read
// error, "cancelado" when cancellation is requested after a full block, or a
// text saying the buffer could not be had. The files are closed on every path.
std::expected<Census, std::string> run_census(std::vector<platform::SequentialFile> files,
                                              std::uint64_t page_size,
                                              std::optional<std::uint64_t> file_size,
                                              const ProgressSink& sink,
                                              const CensusTuning& tuning = {});

}  // namespace kestrune::analysis
