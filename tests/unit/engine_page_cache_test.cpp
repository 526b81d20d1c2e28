#include "analysis/engine_page_cache.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrune::analysis {
namespace {

constexpr std::uint64_t k_mib = 1ull << 20;
constexpr std::uint64_t k_gib = 1ull << 30;

// The cache a header asks for against the machine's memory: one descriptor
// for every buffer, and a page in every buffer the database fills.
TEST(EnginePageCache, RefusedOnlyWhenTheMachineCannotHoldIt) {
  struct Case {
    const char* what;
    std::uint32_t buffers;
    std::uint16_t page_size;
    std::uint64_t database_bytes;
    std::uint64_t memory;
    std::string refusal;  // empty: passes
  };
  const std::string head = "/d/db.fdb: o cabeçalho indica Page buffers ";
  const std::string tail =
      " de memória; analise-a pelo servidor em que ela roda, ou uma cópia com menos buffers "
      "(gfix -buffers)";
  const std::vector<Case> cases = {
      {"the engine's default", 0, 8192, 13 * k_mib, 1 * k_gib, ""},
      {"a server's cache, a small database", 100'000, 8192, 13 * k_mib, 4 * k_gib, ""},
      {"a million buffers of 32 KiB, a database that fills few", 1'000'000, 32768, 100 * k_mib,
       4 * k_gib, ""},
      {"a million buffers of 32 KiB, filled by a database of 64 GiB", 1'000'000, 32768, 64 * k_gib,
       24 * k_gib,
       head +
           "1.000.000: o cache de páginas que o motor embutido montaria para esta base ocuparia "
           "cerca de 31,08 GiB, e esta máquina tem 24,00 GiB" +
           tail},
      {"the most the engine takes", 0x7FFFFFFF, 8192, 13 * k_mib, 24 * k_gib,
       head +
           "2.147.483.647: o cache de páginas que o motor embutido montaria para esta base "
           "ocuparia cerca de 1218,01 GiB, e esta máquina tem 24,00 GiB" +
           tail},
      {"more than the engine takes counts as the most", 0xFFFFFFFF, 8192, 13 * k_mib, 24 * k_gib,
       head +
           "4.294.967.295: o cache de páginas que o motor embutido montaria para esta base "
           "ocuparia cerca de 1218,01 GiB, e esta máquina tem 24,00 GiB" +
           tail},
      // 1,000 descriptors and the 10 pages of the database: 690,920 bytes.
      {"exactly the memory there is", 1000, 8192, 10 * 8192 + 100, 690'920, ""},
      {"a byte more than there is", 1000, 8192, 10 * 8192 + 100, 690'919,
       head +
           "1.000: o cache de páginas que o motor embutido montaria para esta base ocuparia cerca "
           "de 674,7 KiB, e esta máquina tem 674,7 KiB" +
           tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HeaderFields fields{.page_size = c.page_size, .page_buffers = c.buffers};
    const auto checked = check_engine_page_cache("/d/db.fdb", fields, c.database_bytes, c.memory);
    if (c.refusal.empty()) {
      EXPECT_TRUE(checked.has_value()) << checked.error();
    } else {
      EXPECT_EQ(checked ? std::string("passed") : checked.error(), c.refusal);
    }
  }
}

}  // namespace
}  // namespace kestrune::analysis
