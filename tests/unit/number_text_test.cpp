/*
 * Checks the text forms of numbers: byte sizes in binary units with a decimal comma, whole numbers
 * grouped by dots, and doubles rounded to whole numbers with ties going to even.
 */
#include "analysis/number_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace kestrune::analysis {
namespace {

// Pairs one unsigned input with the exact text it must format to, so a single table serves both
// the byte and the thousands tests.
struct UintCase {
  std::uint64_t n;
  const char* text;
};

TEST(FormatBytes, UnitsRoundingAndThresholds) {
  // The unit is picked from the raw count and then rounded, so 1048525 / 1024 = 1023.95 shows as
  // 1024,0 KiB rather than 1,0 MiB. The ties 1.25 and 1.125 round to even (1,2 and 1,12). GiB is
  // the top unit and keeps two decimals.
  constexpr UintCase cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1,0 KiB"},
      {1280, "1,2 KiB"},
      {1331, "1,3 KiB"},
      {1536, "1,5 KiB"},
      {1048524, "1023,9 KiB"},
      {1048525, "1024,0 KiB"},
      {1048575, "1024,0 KiB"},
      {1048576, "1,0 MiB"},
      {1310720, "1,2 MiB"},
      {10485760, "10,0 MiB"},
      {1073741823, "1024,0 MiB"},
      {1073741824, "1,00 GiB"},
      {1207959552, "1,12 GiB"},
      {1610612736, "1,50 GiB"},
      {1099511627776, "1024,00 GiB"},
      {18446744073709551615ull, "17179869184,00 GiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(format_bytes(c.n), c.text);
  }
}

TEST(FormatThousands, GroupsFromTheRight) {
  constexpr UintCase cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1.000"},
      {100001, "100.001"},
      {1234567, "1.234.567"},
      {18446744073709551615ull, "18.446.744.073.709.551.615"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(format_thousands(c.n), c.text);
  }
}

TEST(FormatWhole, TiesGoToEven) {
  constexpr struct {
    double value;
    const char* text;
  } cases[] = {{0.5, "0"}, {1.5, "2"}, {2.5, "2"}, {12.5, "12"}, {15.3, "15"}, {99.5, "100"},
               {0.0, "0"}, {1e20, "100000000000000000000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(format_whole(c.value), c.text);
  }
}

}  // namespace
}  // namespace kestrune::analysis
