/*
 * Checks the JSON appenders: doubles, unsigned integers, escaped strings and the words true, false
 * and null. Doubles are written in the shortest form that reads back exactly, in decimal from 1e-5
 * up to below 1e16 and in scientific notation outside that range; non-finite doubles become null.
 * Each appender adds to the end of the string it is given.
 */
#include "app/json_writer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

namespace kestrune::app {
namespace {

struct F64Case {
  double value;
  std::string_view text;
};

TEST(AppendJsonF64, NotationAndShortestDigits) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Integral values gain ".0" so they still read as doubles, -0.0 keeps its sign, and 0.1 + 0.2
  // prints all 17 digits it needs to read back exactly.
  constexpr F64Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {12.0, "12.0"},
      {100.0, "100.0"},
      {96.4, "96.4"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456.789, "123456.789"},
      {0.000123, "0.000123"},
      // Lower edge of decimal notation.
      {0.00001, "0.00001"},
      {-0.00001, "-0.00001"},
      {0.000015, "0.000015"},
      {9.999999999999999e-6, "9.999999999999999e-6"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      // Upper edge: 1e15 keeps its zeros, 1e16 turns scientific.
      {1e15, "1000000000000000.0"},
      {1234567890123456.0, "1234567890123456.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {-1e16, "-1e+16"},
      {1.2345e20, "1.2345e+20"},
      {1e100, "1e+100"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {inf, "null"},
      {-inf, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from "x" shows the value is appended rather than written over the string.
    std::string out = "x";
    append_json_f64(out, c.value);
    EXPECT_EQ(out, "x" + std::string(c.text));
  }
}

TEST(AppendJsonF64, EveryFiniteValueReadsBackExactly) {
  // Raw bit patterns reach the scientific ranges and subnormals; scaled
  // fractions and short decimals stay mostly in the decimal range.
  std::mt19937_64 random(20261214);
  std::uniform_real_distribution<double> fraction(0.0, 1.0);
  std::uniform_int_distribution<int> power(-7, 17);
  std::uniform_int_distribution<std::int64_t> cents(-100000000, 100000000);
  // Only finite values are counted, so the loop runs until 300000 of them have read back.
  int checked = 0;
  while (checked < 300000) {
    double value = 0.0;
    switch (checked % 3) {
      // Any 64-bit pattern can come out here, NaN and infinities included; those are skipped below
      // without counting.
      case 0: value = std::bit_cast<double>(random()); break;
      case 1: value = fraction(random) * std::pow(10.0, power(random)); break;
      default: value = static_cast<double>(cents(random)) / 100.0; break;
    }
    if (!std::isfinite(value)) continue;
    ++checked;
    std::string out;
    append_json_f64(out, value);
    double back = 0.0;
    // The text must parse as a double with nothing left over.
    const auto result = std::from_chars(out.data(), out.data() + out.size(), back);
    ASSERT_EQ(result.ec, std::errc{}) << out;
    ASSERT_EQ(result.ptr, out.data() + out.size()) << out;
    // Comparing bits rather than values tells -0.0 from 0.0 and fails on any change in the last
    // digit.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << out;
  }
}

TEST(AppendJsonU64, DecimalDigits) {
  constexpr struct {
    std::uint64_t value;
    std::string_view text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {1532, "1532"},
      {18446744073709551615ull, "18446744073709551615"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out;
    append_json_u64(out, c.value);
    EXPECT_EQ(out, c.text);
  }
}

TEST(AppendJsonString, Escapes) {
  using namespace std::string_view_literals;
  constexpr struct {
    std::string_view text;
    std::string_view json;
  } cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\"b", R"("a\"b")"},
      {R"(C:\dados\X.FDB)", R"("C:\\dados\\X.FDB")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"\x01\x1f", R"("\u0001\u001f")"},
      {"a\0b"sv, R"("a\u0000b")"},
      {"\x0b", R"("\u000b")"},
      {"\x7f", "\"\x7f\""},
      {"/", R"("/")"},
      {"Concluído · ação…", R"("Concluído · ação…")"},
      {"TAB\"ÉLA\\\tx", R"("TAB\"ÉLA\\\tx")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    std::string out;
    append_json_string(out, c.text);
    EXPECT_EQ(out, c.json);
  }
}

// The words are appended in call order with no separator, so the commas come from the test.
TEST(AppendJsonBool, Words) {
  std::string out;
  append_json_bool(out, true);
  out += ',';
  append_json_bool(out, false);
  out += ',';
  append_json_null(out);
  EXPECT_EQ(out, "true,false,null");
}

}  // namespace
}  // namespace kestrune::app
