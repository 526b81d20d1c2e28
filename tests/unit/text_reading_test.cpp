/*
 * Table-driven tests of read_u64, read_decimal and the Regex wrapper, with SCOPED_TRACE naming
 * each failing input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "analysis/decimal_text.hpp"
#include "analysis/regex.hpp"

namespace kestrune::analysis {
namespace {

TEST(ReadU64, AcceptsOnlyPlainDecimalBelowTwoToThe64) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  };
  // At most one leading '+' is allowed, and leading zeros are kept. 18446744073709551615 is 2^64 −
  // 1, the largest value accepted; one more is rejected, not wrapped.
  const Case cases[] = {
      {"0", 0},
      {"8192", 8192},
      {"+512", 512},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++5", std::nullopt},
      {"-5", std::nullopt},
      {" 5", std::nullopt},
      {"1 2", std::nullopt},
      {"512KB", std::nullopt},
      {"0x200", std::nullopt},
      {"\u0663", std::nullopt},  // ARABIC-INDIC DIGIT THREE is a digit, but not 0-9
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_u64(c.text), c.value);
  }
}

TEST(ReadDecimal, PointOrCommaAndMalformedForms) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // Point and comma both act as the separator, and digits may stand on one side only. Two
  // separators, a bare separator or a trailing letter give no value.
  const Case cases[] = {
      {"96.40", 96.4}, {"45,97", 45.97}, {"5.", 5.0}, {".5", 0.5}, {"120", 120.0}, {"0.00", 0.0},
      {"1.2.3", {}},   {"1,2.3", {}},    {".", {}},   {",", {}},   {"", {}},       {"4a", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The doubles are compared exactly, so "96.40" must give the same value as the literal 96.4.
    EXPECT_EQ(read_decimal(c.text), c.value);
  }
}

TEST(Regex, UnicodeWordBoundariesAndEndOnlyDollar) {
  struct Case {
    const char* pattern;
    const char* subject;
    bool matches;
  };
  const Case cases[] = {
      {R"(\bOLD$)", "A\u00C7\u00C3O OLD", true},
      {R"(\bOLD$)", "A\u00C7\u00C3OLD", false},  // accented letters are word characters
      {R"(^\s+x)", "\u00A0x", true},             // Unicode blanks are \s
      {R"(c$)", "abc", true},
      {R"(c$)", "abc\n", false},  // $ is the very end, not before a final newline
      {R"(b)",
       "a\xFF"
       "b",
       false},  // not UTF-8: no match rather than a fault
  };
  // One RegexMatch is reused across all cases, and each search overwrites it.
  RegexMatch match(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.subject);
    EXPECT_EQ(Regex::compile_constant(c.pattern).search(c.subject, match), c.matches);
  }
}

TEST(Regex, GroupsOfTheLastMatch) {
  const Regex regex = Regex::compile_constant(R"((\w+)=(\d+)?(x)?)");
  RegexMatch match(3);
  ASSERT_TRUE(regex.search("  a\u00E7o=42;", match));
  EXPECT_EQ(match.group(0), "a\u00E7o=42");
  EXPECT_EQ(match.group(1), "a\u00E7o");
  EXPECT_EQ(match.group(2), "42");
  // A group that took no part reads as empty, as does a group number beyond the room the match was
  // given.
  EXPECT_EQ(match.group(3), "");  // did not take part
  EXPECT_EQ(match.group(7), "");  // beyond the room given

  // The second search reuses the match: group 2 must read empty, with no leftover "42" from the
  // first search.
  ASSERT_TRUE(regex.search("k=", match));
  EXPECT_EQ(match.group(1), "k");
  EXPECT_EQ(match.group(2), "");
}

TEST(Regex, BadPatternGivesItsPosition) {
  // "ab(c" is four characters, so position 4 is its end, where the group is left unclosed.
  const auto compiled = Regex::compile("ab(c");
  ASSERT_FALSE(compiled);
  EXPECT_TRUE(compiled.error().starts_with("expressão regular inválida na posição 4: "))
      << compiled.error();
}

}  // namespace
}  // namespace kestrune::analysis
