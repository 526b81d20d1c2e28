/*
 * Counts the pages of one or more files by page type. run_census reads the files in order into one
 * buffer sized from CensusTuning, hands each filled piece to a PageTally and moves to the next
 * file after a short read. After each full block it checks for cancellation and sends progress at
 * most every 151 ms; once a block comes up short, all files are read and census_from turns the
 * tally into rows.
 */
#include "analysis/census.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "analysis/cancel.hpp"
#include "analysis/memory_shortage.hpp"
#include "analysis/number_text.hpp"
#include "analysis/page_tally.hpp"
#include "analysis/page_types.hpp"

namespace kestrune::analysis {

namespace {

constexpr std::chrono::milliseconds k_report_spacing{151};

// Types with no pages get no row. The divisor is at least 1, so an empty tally gives no rows and
// no division by zero. Three pages of one type out of four give 75%. Ties keep ascending type
// order through the stable sort.
Census census_from(const PageCounts& counters, std::uint64_t page_size) {
  Census census;
  for (const std::uint64_t pages : counters) census.totalPages += pages;
  const double whole = static_cast<double>(std::max<std::uint64_t>(census.totalPages, 1));
  for (std::size_t type = 0; type < counters.size(); ++type) {
    const std::uint64_t pages = counters[type];
    if (pages == 0) continue;
    const auto byte = static_cast<std::uint8_t>(type);
    census.rows.push_back(CensusRow{.key = page_type_key(byte),
                                    .label = page_type_label(byte),
                                    .pages = pages,
                                    .bytes = pages * page_size,
                                    .pct = static_cast<double>(pages) * 100.0 / whole});
  }
  std::stable_sort(census.rows.begin(), census.rows.end(),
                   [](const CensusRow& a, const CensusRow& b) { return a.pages > b.pages; });
  return census;
}

}  // namespace

// The block holds the tuned number of pages, capped by what fits in max_block_bytes and never
// below one page. A cap of 1 MiB with 8192-byte pages allows 128 pages.
std::uint64_t census_block_pages(std::uint64_t page_size, const CensusTuning& tuning) {
  const std::uint64_t fitting = tuning.max_block_bytes / page_size;
  return std::max<std::uint64_t>(1, std::min(tuning.block_pages, fitting));
}

std::string census_progress_message(std::uint64_t counted, std::chrono::nanoseconds elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  // Elapsed time is floored at 1 ms so the first report cannot divide by zero.
  const double rate = static_cast<double>(counted) / std::max(seconds, 0.001) / 1048576.0;
  return fmt::format("Censo de páginas · {} · {} MiB/s", format_bytes(counted), format_whole(rate));
}

std::expected<Census, std::string> run_census(std::vector<platform::SequentialFile> files,
                                              std::uint64_t page_size,
                                              std::optional<std::uint64_t> file_size,
                                              const ProgressSink& sink,
                                              const CensusTuning& tuning) {
  // Owned here so the files are closed before any result leaves this function.
  std::vector<platform::SequentialFile> inputs = std::move(files);
  const std::uint64_t block_pages = census_block_pages(page_size, tuning);
  // One read never exceeds the block, and never falls below one page even when read_bytes is
  // smaller than a page.
  const std::uint64_t read_pages =
      std::clamp<std::uint64_t>(tuning.read_bytes / page_size, 1, block_pages);
  const std::uint64_t buffer_bytes = read_pages * page_size;
  // nothrow allocation turns a shortage of memory into the run's error text instead of an
  // exception.
  const std::unique_ptr<std::byte[]> buffer(new (std::nothrow) std::byte[buffer_bytes]);
  if (!buffer)
    return std::unexpected(memory_shortage_text(
        fmt::format("ler o arquivo em blocos de {}", format_bytes(buffer_bytes))));

  PageTally tally(page_size);
  std::uint64_t counted = 0;
  const auto start = tuning.now();
  auto last_report = start;
  std::size_t current = 0;

  for (;;) {
    // Pages never straddle two reads, so a short read can only be the end of
    // a file; the next file's pages follow on in the same block, and a
    // partial page at the end of a file is dropped.
    std::uint64_t done = 0;
    while (done < block_pages && current < inputs.size()) {
      const std::uint64_t pages = std::min(read_pages, block_pages - done);
      const std::span<std::byte> piece(buffer.get(), pages * page_size);
      const auto filled = inputs[current].fill(piece);
      if (!filled) return std::unexpected(filled.error());
      tally.count(piece.first(*filled));
      // Only whole pages advance `done`, so a file ending mid-page still leaves the block short of
      // full.
      done += *filled / page_size;
      if (*filled < piece.size()) {
        ++current;
        tally.next_file();
      }
    }
    // A short block can only mean every file is exhausted. Its pages are already tallied but never
    // added to `counted`, so the last progress figure can trail the final census.
    if (done < block_pages) break;

    if (cancellation_pending()) return std::unexpected(std::string("cancelado"));
    // Progress advances by whole blocks only, which is why it is updated after the cancellation
    // check.
    counted += block_pages * page_size;

    const auto now = tuning.now();
    if (now - last_report < k_report_spacing) continue;
    last_report = now;
    std::optional<double> pct;
    // Without a known file size the report carries no percentage, only the bytes and the rate.
    if (file_size) pct = static_cast<double>(counted) * 100.0 / static_cast<double>(*file_size);
    sink("census", pct, census_progress_message(counted, now - start));
  }
  return census_from(tally.counts(), page_size);
}

}  // namespace kestrune::analysis
