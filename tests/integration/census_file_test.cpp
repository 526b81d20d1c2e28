#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "analysis/local_file.hpp"
#include "analysis/page_types.hpp"
#include "test_env.hpp"

namespace kestrune::analysis {
namespace {

// Counted the plainest way: seek to every page and read its first byte, then,
// for every page after the header, seek to the inventory page that covers it
// and read its bit there: a page whose bit is set is free. `released` counts
// the free pages whose first byte names another type.
std::map<std::string, std::uint64_t> types_of_pages(const std::string& path,
                                                    std::uint64_t page_size,
                                                    std::uint64_t& released) {
  constexpr std::uint64_t k_bits_at = 28;
  const std::uint64_t per_inventory = (page_size - k_bits_at) * 8;
  std::map<std::string, std::uint64_t> pages_by_key;
  std::ifstream in(path, std::ios::binary);
  const std::uint64_t pages = std::filesystem::file_size(path) / page_size;
  for (std::uint64_t page = 0; page < pages; ++page) {
    in.seekg(static_cast<std::streamoff>(page * page_size));
    int type = in.get();
    EXPECT_NE(type, std::char_traits<char>::eof()) << "page " << page;
    if (page > 0) {
      const std::uint64_t sequence = page / per_inventory;
      const std::uint64_t inventory = sequence == 0 ? 1 : sequence * per_inventory - 1;
      const std::uint64_t bit = page % per_inventory;
      in.seekg(static_cast<std::streamoff>(inventory * page_size + k_bits_at + bit / 8));
      if (((in.get() >> (bit % 8)) & 1) != 0) {
        if (type != 0) ++released;
        type = 0;
      }
    }
    ++pages_by_key[page_type_key(static_cast<std::uint8_t>(type))];
  }
  return pages_by_key;
}

TEST(CensusOfTestDatabase, RowsEqualTheTypeOrTheInventoryBitOfEveryPage) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  constexpr std::uint64_t page_size = 8192;
  const std::string path = testing::embedded_db("sample_8k.fdb");

  std::uint64_t reports = 0;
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
  EXPECT_EQ(outcome->census->totalPages, size / page_size);

  std::map<std::string, std::uint64_t> counted;
  for (const auto& row : outcome->census->rows) counted[row.key] = row.pages;
  std::uint64_t released = 0;
  EXPECT_EQ(counted, types_of_pages(path, page_size, released));
  EXPECT_GT(released, 0u) << "the test database holds released pages";
  // A real database always has its header page and at least one data page.
  EXPECT_EQ(counted["header"], 1u);
  EXPECT_GT(counted["data"], 0u);
  RecordProperty("progress_reports", static_cast<int>(reports));
}

}  // namespace
}  // namespace kestrune::analysis
