/*
 * Runs the local file step with the census on over the 8 KiB sample database, then checks the
 * outcome: each progress report, the file size, the page total, and the census rows, key by key,
 * against a reference counted by seeking through the file page by page.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "analysis/local_file.hpp"
#include "page_types_by_seeking.hpp"
#include "test_env.hpp"

namespace kestrune::analysis {
namespace {

TEST(CensusOfTestDatabase, RowsEqualTheTypeOrTheInventoryBitOfEveryPage) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  constexpr std::uint64_t page_size = 8192;
  const std::string path = testing::embedded_db("sample_8k.fdb");

  std::uint64_t reports = 0;
  // Every report must be the census stage with a percentage above 0 and at most 100; the count is
  // only recorded, not checked.
  const ProgressSink sink = [&](std::string_view stage, std::optional<double> pct, std::string) {
    EXPECT_EQ(stage, "census");
    EXPECT_TRUE(pct && *pct > 0.0 && *pct <= 100.0);
    ++reports;
  };
  const auto outcome = run_local_file_step({path}, true, page_size, sink);
  ASSERT_TRUE(outcome) << outcome.error();
  ASSERT_TRUE(outcome->census);

  const std::uint64_t size = std::filesystem::file_size(path);
  EXPECT_EQ(outcome->fileSize, size);
  // Only whole pages count: a file of 10 × 8192 + 100 bytes gives 10.
  EXPECT_EQ(outcome->census->totalPages, size / page_size);

  std::map<std::string, std::uint64_t> counted;
  for (const auto& row : outcome->census->rows) counted[row.key] = row.pages;
  const auto reference = testing::page_types_by_seeking(path, page_size);
  // The maps must hold exactly the same keys with the same counts, so a key missing on either side
  // fails too.
  EXPECT_EQ(counted, reference.pages_by_key);
  EXPECT_GT(reference.released, 0u) << "the test database holds released pages";
  // A real database always has its header page and at least one data page.
  EXPECT_EQ(counted["header"], 1u);
  EXPECT_GT(counted["data"], 0u);
  RecordProperty("progress_reports", static_cast<int>(reports));
}

}  // namespace
}  // namespace kestrune::analysis
