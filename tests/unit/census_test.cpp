/*
 * Checks the page census. run_census reads a database's files one after another in blocks of pages
 * and sorts every whole page by its first byte into rows of key, label, pages, bytes and share. A
 * trailing partial page is not counted, and pages the inventory lists as released count as free.
 * The clock and the block and read sizes come from CensusTuning, which lets these tests fix when
 * progress reports go out and when a pending cancellation is seen. Reports reach a ProgressSink,
 * recorded here by RecordingSink. The message text and the block size are also checked directly,
 * through census_progress_message and census_block_pages.
 */
#include "analysis/census.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "analysis/cancel.hpp"
#include "scratch_folder.hpp"
#include "synthetic_database.hpp"

namespace kestrune::analysis {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

// One call to the sink, kept as stage, share and text.
struct Report {
  std::string stage;
  std::optional<double> pct;
  std::string msg;
};

struct RecordingSink {
  std::vector<Report> reports;
  ProgressSink sink() {
    return [this](std::string_view stage, std::optional<double> pct, std::string msg) {
      reports.push_back({std::string(stage), pct, std::move(msg)});
    };
  }
};

// Moves on by `step` every time the census asks for the time.
CensusClock stepping_clock(std::chrono::nanoseconds step) {
  // The first reading is the epoch itself; with a step of 200 ms, the third reading is 400 ms.
  return [step, calls = 0]() mutable { return steady_clock::time_point{} + step * calls++; };
}

// Wraps one opened file as the list that run_census takes, for single-file databases.
std::vector<platform::SequentialFile> only(platform::SequentialFile file) {
  std::vector<platform::SequentialFile> files;
  files.push_back(std::move(file));
  return files;
}

class CensusTest : public testing::ScratchFolder {
 protected:
  void TearDown() override {
    // Without this, a test that fails between request and clear would leave the request set for
    // the next test.
    clear_cancellation();
    ScratchFolder::TearDown();
  }

  // An open failure comes back as an error with an open: prefix rather than ending the test here.
  std::expected<Census, std::string> census_of(const std::string& path, std::uint64_t page_size,
                                               std::optional<std::uint64_t> file_size,
                                               const CensusTuning& tuning = {}) {
    auto file = platform::SequentialFile::open(path);
    if (!file) return std::unexpected("open: " + file.error());
    return run_census(only(std::move(*file)), page_size, file_size, m_sink.sink(), tuning);
  }

  RecordingSink m_sink;
};

struct PagesCase {
  const char* name;
  // First byte of each whole page, one per page.
  std::vector<std::uint8_t> first_bytes;
  // Bytes after the last whole page; they never form a page of their own.
  std::uint64_t tail;
  std::uint64_t total;
  std::map<std::string, std::uint64_t> pages_by_key;
};

// A page counts only when whole: 1000 bytes at page size 1024 give none, and ten pages plus 512
// bytes give ten. Each row's bytes are pages × page size and its share is pages × 100 / total;
// rows come largest first. First bytes 0 to 10 have their own keys, and any other byte n becomes
// type_n.
TEST_F(CensusTest, CountsWholePagesByFirstByte) {
  constexpr std::uint64_t page_size = 1024;
  const std::vector<PagesCase> cases = {
      {"empty file", {}, 0, 0, {}},
      {"only a partial page", {}, 1000, 0, {}},
      {"ten and a half pages", std::vector<std::uint8_t>(10, 5), 512, 10, {{"data", 10}}},
      {"mixed types",
       {5, 5, 7, 0, 200},
       0,
       5,
       {{"data", 2}, {"index", 1}, {"free", 1}, {"type_200", 1}}},
      {"every known type",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 255},
       0,
       13,
       {{"free", 1},
        {"header", 1},
        {"pip", 1},
        {"tip", 1},
        {"pointer", 1},
        {"data", 1},
        {"index_root", 1},
        {"index", 1},
        {"blob", 1},
        {"generator", 1},
        {"scn", 1},
        {"type_11", 1},
        {"type_255", 1}}},
  };
  // Whole-file reads, and blocks of three pages read two pages at a time so
  // that blocks end inside reads and the file ends anywhere in a block.
  CensusTuning small;
  // Reads end at pages 2, 4, 6 while blocks end at 3, 6, 9, so blocks close inside reads.
  small.block_pages = 3;
  small.read_bytes = 2 * page_size;
  for (const auto& [tuning_name, tuning] :
       {std::pair{"default", CensusTuning{}}, std::pair{"small blocks", small}})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + tuning_name);
      m_sink.reports.clear();
      const auto path = write_pages("db.fdb", page_size, c.first_bytes, c.tail);
      const auto census = census_of(path, page_size, std::nullopt, tuning);
      ASSERT_TRUE(census) << census.error();
      EXPECT_EQ(census->totalPages, c.total);
      std::map<std::string, std::uint64_t> pages_by_key;
      for (const auto& row : census->rows) {
        pages_by_key[row.key] = row.pages;
        EXPECT_EQ(row.bytes, row.pages * page_size) << row.key;
        EXPECT_DOUBLE_EQ(row.pct, row.pages * 100.0 / c.total) << row.key;
      }
      EXPECT_EQ(pages_by_key, c.pages_by_key);
      EXPECT_TRUE(std::is_sorted(census->rows.begin(), census->rows.end(),
                                 [](const auto& a, const auto& b) { return a.pages > b.pages; }));
      // Only files with fewer pages than one block are checked for silence; under the small tuning
      // these are the empty file and the partial page.
      if (tuning.block_pages > c.total) {
        EXPECT_TRUE(m_sink.reports.empty()) << "a file shorter than one block sends no report";
      }
    }
}

TEST_F(CensusTest, RowsCarryTheirLabelsAndShares) {
  // Pages of types 5, 5, 7, 0, 200: data holds two of the five, 40%, and each of the other three
  // holds one, 20%.
  const auto path = write_pages("db.fdb", 4096, {5, 5, 7, 0, 200});
  const auto census = census_of(path, 4096, std::nullopt);
  ASSERT_TRUE(census) << census.error();
  ASSERT_EQ(census->rows.size(), 4u);
  EXPECT_EQ(census->rows[0].key, "data");
  EXPECT_EQ(census->rows[0].label, "Dados");
  EXPECT_DOUBLE_EQ(census->rows[0].pct, 40.0);
  // The three 20% rows tie, so their order is left unchecked by comparing them as a map.
  std::map<std::string, std::pair<std::string, double>> rest;
  for (std::size_t i = 1; i < census->rows.size(); ++i)
    rest[census->rows[i].key] = {census->rows[i].label, census->rows[i].pct};
  const std::map<std::string, std::pair<std::string, double>> expected = {
      {"free", {"Livre / não alocada", 20.0}},
      {"index", {"Índice (b-tree)", 20.0}},
      {"type_200", {"Tipo 200 (desconhecido)", 20.0}},
  };
  EXPECT_EQ(rest, expected);
}

// A database of two files whose inventory marks a data page of each file
// free, read in blocks of three pages that end inside both files: every read
// goes on from where the one before ended, and the second file's pages keep
// their numbers.
TEST_F(CensusTest, ReleasedPagesOfEveryFileCountAsFreeWhateverTheBlocks) {
  using testing::numbered_page;
  constexpr std::uint32_t page_size = 1024;
  // First file: header, inventory, then pages of types 3, 4, 5, 5 numbered 2 to 5; the inventory
  // lists pages 4 and 8.
  const std::string first =
      testing::header_page({.page_size = page_size}) +
      testing::inventory_page(page_size, 1, {4, 8}) + numbered_page(page_size, 3, 2) +
      numbered_page(page_size, 4, 3) + numbered_page(page_size, 5, 4) +
      numbered_page(page_size, 5, 5);
  // Second file: a header giving sequence 1 and number 6, then two type-8 pages and a type-5 page
  // numbered 8.
  const std::string second =
      testing::header_page({.page_size = page_size, .sequence = 1, .number = 6}) +
      numbered_page(page_size, 8, 6) + numbered_page(page_size, 8, 7) +
      numbered_page(page_size, 5, 8);
  std::vector<platform::SequentialFile> files;
  for (const auto& [name, bytes] : {std::pair{"db.fdb", first}, std::pair{"db.fd2", second}}) {
    const auto path = folder() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    auto file = platform::SequentialFile::open(path.string());
    ASSERT_TRUE(file) << file.error();
    files.push_back(std::move(*file));
  }
  CensusTuning tuning;
  tuning.block_pages = 3;
  tuning.read_bytes = 2 * page_size;
  const auto census = run_census(std::move(files), page_size, std::nullopt, m_sink.sink(), tuning);
  ASSERT_TRUE(census) << census.error();
  // Six pages plus four make 10. Pages 4 and 8 are type 5 but listed, so they count as free,
  // leaving one data page; the two type-8 pages count as blob.
  EXPECT_EQ(census->totalPages, 10u);
  std::map<std::string, std::uint64_t> pages_by_key;
  for (const auto& row : census->rows) pages_by_key[row.key] = row.pages;
  const std::map<std::string, std::uint64_t> expected = {
      {"header", 2}, {"pip", 1}, {"tip", 1}, {"pointer", 1}, {"data", 1}, {"free", 2},
      {"blob", 2}};
  EXPECT_EQ(pages_by_key, expected);
}

// The cancellation poll comes after each full block only, so a request made
// before the run is seen exactly when at least one block is full.
TEST_F(CensusTest, CancellationIsPolledAfterEachFullBlockOnly) {
  struct Case {
    const char* name;
    std::size_t pages;
    std::uint64_t tail;
    bool cancelled;
  };
  // Three pages and a tail never fill a four-page block, so the request goes unseen and all three
  // pages count.
  constexpr Case cases[] = {
      {"shorter than one block", 3, 100, false},
      {"empty", 0, 0, false},
      {"exactly one block", 4, 0, true},
      {"one block and a partial page", 4, 100, true},
  };
  CensusTuning tuning;
  tuning.block_pages = 4;
  tuning.read_bytes = 512;  // several full reads before a block is full
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = write_pages("db.fdb", 512, std::vector<std::uint8_t>(c.pages, 5), c.tail);
    // Requested before the run starts, and cleared right after it so the next case begins clean.
    request_cancellation();
    const auto census = census_of(path, 512, std::nullopt, tuning);
    clear_cancellation();
    if (c.cancelled) {
      ASSERT_FALSE(census);
      EXPECT_EQ(census.error(), "cancelado");
    } else {
      ASSERT_TRUE(census) << census.error();
      EXPECT_EQ(census->totalPages, c.pages);
    }
  }
}

// With the size known as exactly 2048 bytes, the file ends on the block boundary, and all four
// pages, types 1 to 4, still get a row each.
TEST_F(CensusTest, ExactlyOneBlockCountsEveryPage) {
  CensusTuning tuning;
  tuning.block_pages = 4;
  const auto path = write_pages("db.fdb", 512, {1, 2, 3, 4});
  const auto census = census_of(path, 512, 2048, tuning);
  ASSERT_TRUE(census) << census.error();
  EXPECT_EQ(census->totalPages, 4u);
  EXPECT_EQ(census->rows.size(), 4u);
}

// One page per block at 200 ms each: the first block already passes the spacing and reports 1 of 4
// pages (25%). The sink's request is then seen before any second report.
TEST_F(CensusTest, CancelRequestedDuringTheRunStopsAfterTheNextFullBlock) {
  CensusTuning tuning;
  tuning.block_pages = 1;
  tuning.now = stepping_clock(200ms);
  const auto path = write_pages("db.fdb", 512, {5, 5, 5, 5});
  const ProgressSink cancelling = [this](std::string_view stage, std::optional<double> pct,
                                         std::string msg) {
    m_sink.reports.push_back({std::string(stage), pct, std::move(msg)});
    request_cancellation();
  };
  auto file = platform::SequentialFile::open(path);
  ASSERT_TRUE(file) << file.error();
  const auto census = run_census(only(std::move(*file)), 512, 2048, cancelling, tuning);
  ASSERT_FALSE(census);
  EXPECT_EQ(census.error(), "cancelado");
  ASSERT_EQ(m_sink.reports.size(), 1u) << "the block after the report sees the request";
  EXPECT_EQ(m_sink.reports[0].pct, 25.0);
}

// One page per block and a clock that moves `step` per block: reports go out
// once at least 151 whole milliseconds have passed since the last one.
TEST_F(CensusTest, ReportsAreSpacedByAtLeast151Milliseconds) {
  struct Case {
    const char* name;
    std::chrono::nanoseconds step;
    std::vector<std::uint64_t> reported_after_block;
  };
  // At 150999999 ns a block falls short by one nanosecond, so reports come every second block.
  // 75499 µs needs three blocks (226.5 ms). At 50 ms the fourth block is the first past 151 ms,
  // and the next report would need block eight, beyond six.
  const std::vector<Case> cases = {
      {"every block is slow enough", 151ms, {1, 2, 3, 4, 5, 6}},
      {"just under the spacing", 150999999ns, {2, 4, 6}},
      {"two blocks reach it exactly", 75500us, {2, 4, 6}},
      {"two blocks stay just under it", 75499us, {3, 6}},
      {"fast blocks", 50ms, {4}},
  };
  constexpr std::uint64_t page_size = 256;
  constexpr std::uint64_t pages = 6;
  const auto path = write_pages("db.fdb", page_size, std::vector<std::uint8_t>(pages, 7));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_sink.reports.clear();
    CensusTuning tuning;
    tuning.block_pages = 1;
    tuning.now = stepping_clock(c.step);
    const auto census = census_of(path, page_size, pages * page_size, tuning);
    ASSERT_TRUE(census) << census.error();
    EXPECT_EQ(census->totalPages, pages);
    std::vector<std::uint64_t> reported_after;
    for (const auto& r : m_sink.reports) {
      EXPECT_EQ(r.stage, "census");
      ASSERT_TRUE(r.pct);
      // Turns the share back into a block number: 50% of 6 pages is block 3, rounded to the
      // nearest whole.
      reported_after.push_back(static_cast<std::uint64_t>(*r.pct * pages / 100.0 + 0.5));
    }
    EXPECT_EQ(reported_after, c.reported_after_block);
  }
}

// Blocks of three 1 MiB pages read two pages at a time, half a second per
// block: reports after 3 and 6 MiB; the seventh page ends the file.
TEST_F(CensusTest, ReportCarriesShareOfKnownSizeBytesCountedAndRate) {
  constexpr std::uint64_t page_size = 1 << 20;
  CensusTuning tuning;
  tuning.block_pages = 3;
  tuning.read_bytes = 2 * page_size;
  const auto path = write_pages("db.fdb", page_size, std::vector<std::uint8_t>(7, 5));
  for (const std::optional<std::uint64_t> size :
       {std::optional<std::uint64_t>(12 * page_size), std::optional<std::uint64_t>()}) {
    SCOPED_TRACE(size ? "size known" : "size unknown");
    m_sink.reports.clear();
    // The clock is rebuilt each pass so both runs start from zero.
    tuning.now = stepping_clock(500ms);
    const auto census = census_of(path, page_size, size, tuning);
    ASSERT_TRUE(census) << census.error();
    EXPECT_EQ(census->totalPages, 7u);
    ASSERT_EQ(m_sink.reports.size(), 2u);
    // The rate is over the time since the start, not since the last report.
    EXPECT_EQ(m_sink.reports[0].msg, "Censo de páginas · 3,0 MiB · 6 MiB/s");
    EXPECT_EQ(m_sink.reports[1].msg, "Censo de páginas · 6,0 MiB · 6 MiB/s");
    if (size) {
      // With 12 MiB known, the 3 and 6 MiB counted are a quarter and a half.
      EXPECT_EQ(m_sink.reports[0].pct, 25.0);
      EXPECT_EQ(m_sink.reports[1].pct, 50.0);
    } else {
      EXPECT_FALSE(m_sink.reports[0].pct);
      EXPECT_FALSE(m_sink.reports[1].pct);
    }
  }
}

// The rate is MiB over seconds: 512 MiB in 2 s is 256, and 3 GiB in 1.5 s is 2048. Sizes show one
// decimal in MiB and two in GiB, and zero shows as 0 B.
TEST(CensusProgressMessage, BytesAndRoundedRate) {
  struct Case {
    std::uint64_t counted;
    std::chrono::nanoseconds elapsed;
    const char* msg;
  };
  const Case cases[] = {
      {512ull << 20, 2s, "Censo de páginas · 512,0 MiB · 256 MiB/s"},
      {0, 0ns, "Censo de páginas · 0 B · 0 MiB/s"},
      // Under a millisecond counts as one, so the rate stays finite.
      {1ull << 20, 500us, "Censo de páginas · 1,0 MiB · 1000 MiB/s"},
      {1ull << 20, 0ns, "Censo de páginas · 1,0 MiB · 1000 MiB/s"},
      // Halves round to even.
      {5ull << 19, 1s, "Censo de páginas · 2,5 MiB · 2 MiB/s"},
      {7ull << 19, 1s, "Censo de páginas · 3,5 MiB · 4 MiB/s"},
      {3ull << 30, 1500ms, "Censo de páginas · 3,00 GiB · 2048 MiB/s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.msg);
    EXPECT_EQ(census_progress_message(c.counted, c.elapsed), c.msg);
  }
}

// A block is 256 MiB divided by the page size, capped at 8192 pages and never under one: 32768
// gives exactly 8192, 32769 rounds down to 8191, and any page of 256 MiB or more gives 1.
TEST(CensusBlockPages, BoundedBy256MiBAndAtLeastOnePage) {
  struct Case {
    std::uint64_t page_size;
    std::uint64_t pages;
  };
  constexpr Case cases[] = {
      {4096, 8192}, {8192, 8192}, {32768, 8192},     {32769, 8191},   {65536, 4096},
      {3, 8192},    {1, 8192},    {256ull << 20, 1}, {1ull << 40, 1}, {~0ull, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page_size);
    EXPECT_EQ(census_block_pages(c.page_size, CensusTuning{}), c.pages);
  }
}

TEST_F(CensusTest, PageSizeTooLargeForMemoryIsRefusedWithAText) {
  const auto path = write_pages("db.fdb", 512, {5});
  // A page of 2^62 bytes is 4294967296 GiB, the size the refusal text names for a one-page block.
  const auto census = census_of(path, 1ull << 62, std::nullopt);
  ASSERT_FALSE(census);
  EXPECT_EQ(census.error(),
            "memória insuficiente para ler o arquivo em blocos de 4294967296,00 GiB");
}

TEST_F(CensusTest, ReadErrorGivesTheSystemTextAlone) {
  // Reading the start of a process's memory map fails with an I/O error.
  auto file = platform::SequentialFile::open("/proc/self/mem");
  // Skips where the file cannot be opened at all.
  if (!file) GTEST_SKIP() << "/proc/self/mem: " << file.error();
  const auto census = run_census(only(std::move(*file)), 4096, std::nullopt, m_sink.sink());
  ASSERT_FALSE(census);
  // No prefix is added: the error is exactly the system's text for EIO.
  EXPECT_EQ(census.error(), std::strerror(EIO));
}

}  // namespace
}  // namespace kestrune::analysis
