/*
 * Tests the memory checks made before the embedded engine's page cache is used.
 * check_engine_page_cache weighs the buffer descriptors against available memory.
 * pages_read_by_blob_work totals the pages the BLOB measurement and, optionally, the duplicate
 * scan read. check_cache_filled_by_blob_work weighs the bytes of the buffers those pages fill.
 * Refusals are compared as whole messages, with dot thousands and comma decimals.
 */
#include "analysis/engine_page_cache.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrune::analysis {
namespace {

constexpr std::uint64_t k_mib = 1ull << 20;
constexpr std::uint64_t k_gib = 1ull << 30;

// The shared tail of every refusal text in this file.
const std::string k_instead = "ou uma cópia com menos buffers (gfix -buffers)";

// Before it reads a page, each attachment builds a descriptor for every
// buffer the header asks for (at least 50, 2048 for a 0, at most
// 0x7FFFFFFE), and nothing more: the database's size does not enter.
TEST(EnginePageCache, DescriptorsRefusedOnlyWhenTheAvailableMemoryCannotHoldThem) {
  struct Case {
    const char* what;
    std::uint32_t buffers;
    std::uint64_t memory;
    std::string refusal;  // empty: passes
  };
  // Rebuilds the full expected refusal, so any wording or number change fails the case.
  const auto refused = [](const std::string& count, const std::string& cache,
                          const std::string& memory) {
    return "/d/db.fdb: o cabeçalho indica Page buffers " + count +
           ": o cache de páginas que o motor embutido montaria para esta base ocuparia cerca de " +
           cache + ", e esta máquina tem " + memory +
           " de memória disponível; analise-a pelo servidor em que ela roda, " + k_instead;
  };
  // The cases imply 609 bytes per buffer: 50 × 609 = 30,450, and 4,000,000 × 609 = 2,436,000,000
  // bytes, about 2,27 GiB, above 2 GiB. Buffers of 0 mean 2048, giving 1,247,232 bytes, shown as
  // 1,2 MiB.
  const std::vector<Case> cases = {
      {"a server's cache", 100'000, 1 * k_gib, ""},
      {"a million buffers, whatever pages the database has", 1'000'000, 1536 * k_mib, ""},
      {"descriptors beyond the memory available, not beyond the machine's", 4'000'000, 2 * k_gib,
       refused("4.000.000", "2,27 GiB", "2,00 GiB")},
      {"0 leaves the engine its default count", 0, 1 * k_mib, refused("0", "1,2 MiB", "1,0 MiB")},
      {"the most the engine takes", 0x7FFFFFFF, 24 * k_gib,
       refused("2.147.483.647", "1218,00 GiB", "24,00 GiB")},
      {"more than the engine takes counts as the most", 0xFFFFFFFF, 24 * k_gib,
       refused("4.294.967.295", "1218,00 GiB", "24,00 GiB")},
      // The engine's 50 buffers at least: 30,450 bytes.
      {"exactly the memory there is", 1, 30'450, ""},
      {"a byte more than there is", 1, 30'449, refused("1", "29,7 KiB", "29,7 KiB")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto checked = check_engine_page_cache("/d/db.fdb", c.buffers, c.memory);
    if (c.refusal.empty()) {
      EXPECT_TRUE(checked.has_value()) << checked.error();
    } else {
      // An unexpected pass compares as "passed", so the failure prints next to the expected text.
      EXPECT_EQ(checked ? std::string("passed") : checked.error(), c.refusal);
    }
  }
}

// The BLOB measurement scans its tables' data pages; the duplicate scan
// then reads their BLOB pages. Tables without a BLOB column are not read.
TEST(EnginePageCache, PagesReadAreThoseOfTheMeasuredTables) {
  // Only T2 has BLOB pages. VAZIA has no records, and T3 is never listed.
  const std::vector<TableStats> tables = {
      {.name = "T1", .records = 600'000, .dataPages = 38'464},
      {.name = "T2", .records = 12'000, .dataPages = 160, .blobPages = 48'000},
      {.name = "T3", .records = 2'500'000, .dataPages = 71'432},
      {.name = "VAZIA", .records = 0, .dataPages = 5, .blobPages = 7},
  };
  struct Case {
    const char* what;
    std::vector<BlobColumnRef> listed;
    bool dup_scan;
    std::uint64_t pages;
  };
  // T2 is listed twice and must count once. SEM_ESTATISTICA has no stats entry, so it adds
  // nothing.
  const std::vector<BlobColumnRef> listed = {
      {"T1", "B"}, {"T2", "B"}, {"T2", "C"}, {"VAZIA", "B"}, {"SEM_ESTATISTICA", "B"}};
  // Data pages: T1 38,464 + T2 160. The duplicate scan adds T2's 48,000 BLOB pages. An empty list
  // reads nothing.
  const std::vector<Case> cases = {
      {"data pages, each table once; empty and unknown tables count nothing", listed, false,
       38'464 + 160},
      {"the duplicate scan adds the BLOB pages", listed, true, 38'464 + 160 + 48'000},
      {"no BLOB column", {}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pages_read_by_blob_work(c.listed, tables, c.dup_scan), c.pages);
  }
}

// The pages read stay in the cache, as many as it has buffers; the
// descriptors are held by then, so only the pages are set against the
// memory available.
TEST(EnginePageCache, PagesRefusedOnlyWhenTheirBuffersExceedTheAvailableMemory) {
  struct Case {
    const char* what;
    std::uint32_t buffers;
    std::uint64_t page_size;
    std::uint64_t pages;
    bool dup_scan;
    std::uint64_t memory;
    std::string refusal;  // empty: passes
  };
  // Used when only the measurement runs. The duplicate scan case spells out its own longer text
  // and a different lead-in.
  const std::string measure =
      "as páginas que passariam pelo cache de páginas do motor embutido para medir as colunas "
      "BLOB ocupariam nele, além dos descritores dos buffers, cerca de ";
  const auto refused = [](const std::string& count, const std::string& what,
                          const std::string& cache, const std::string& memory,
                          const std::string& without) {
    return "/d/db.fdb: o cabeçalho indica Page buffers " + count + ": " + what + cache +
           ", e esta máquina tem " + memory +
           " de memória disponível; analise-a pelo servidor em que ela roda, " + without +
           k_instead;
  };
  // Pages cached are the smaller of pages read and buffers. 38,464 × 8192 = 315,097,088 bytes =
  // 300,5 MiB, and 86,624 × 8192 = 676,75 MiB, shown as 676,8 MiB. With 10,000,000 pages only
  // 100,000 buffers fill, 781,25 MiB, which fits 800 MiB but not 780 MiB.
  const std::vector<Case> cases = {
      {"a million buffers, the pages of the measured tables fit", 1'000'000, 8192, 38'464, false,
       1536 * k_mib, ""},
      {"a million buffers, the pages of the measured tables do not fit", 1'000'000, 8192, 38'464,
       false, 256 * k_mib,
       refused("1.000.000", measure, "300,5 MiB", "256,0 MiB", "sem medir as colunas BLOB, ")},
      {"with the duplicate scan", 1'000'000, 8192, 86'624, true, 512 * k_mib,
       refused("1.000.000",
               "as páginas que passariam pelo cache de páginas do motor embutido para medir as "
               "colunas BLOB e procurar duplicação entre elas ocupariam nele, além dos "
               "descritores dos buffers, cerca de ",
               "676,8 MiB", "512,0 MiB", "sem medir as colunas BLOB nem procurar duplicação, ")},
      {"pages beyond the buffers fill only the buffers", 100'000, 8192, 10'000'000, false,
       800 * k_mib, ""},
      // 100,000 pages of 8 KiB are 781.25 MiB, shown with the tie to even.
      {"the buffers filled do not fit", 100'000, 8192, 10'000'000, false, 780 * k_mib,
       refused("100.000", measure, "781,2 MiB", "780,0 MiB", "sem medir as colunas BLOB, ")},
      // 0 leaves the engine its 2048 buffers: 64 MiB of 32 KiB pages.
      {"the engine's default count, exactly the memory there is", 0, 32768, 1'000'000, false,
       64 * k_mib, ""},
      {"the engine's default count, a byte more than there is", 0, 32768, 1'000'000, false,
       64 * k_mib - 1,
       refused("0", measure, "64,0 MiB", "64,0 MiB", "sem medir as colunas BLOB, ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both limits pass only when the filled bytes are no more than the memory: 2048 × 32 KiB = 64
    // MiB passes exactly, and one byte less is refused.
    const auto checked = check_cache_filled_by_blob_work("/d/db.fdb", c.buffers, c.page_size,
                                                         c.pages, c.dup_scan, c.memory);
    if (c.refusal.empty()) {
      EXPECT_TRUE(checked.has_value()) << checked.error();
    } else {
      EXPECT_EQ(checked ? std::string("passed") : checked.error(), c.refusal);
    }
  }
}

}  // namespace
}  // namespace kestrune::analysis
