#include "analysis/text_trim.hpp"

#include <gtest/gtest.h>

namespace kestrune::analysis {
namespace {

TEST(TrimSpace, UnicodeSpaceAtBothEndsOnly) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
  };
  constexpr Case cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"\u00A0\u0085\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000x\u3000", "x"},
      {"  a b  ", "a b"},
      {"a\u00A0b", "a\u00A0b"},
      // U+200B (zero width space) and U+00AD are not white space.
      {"\u200Bx\u00AD", "\u200Bx\u00AD"},
      // Accented letters share lead bytes with spaces but are kept.
      {"\u00E1\u00C0", "\u00E1\u00C0"},
      {"\xC2", "\xC2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim_space(c.text), c.trimmed);
  }
}

}  // namespace
}  // namespace kestrune::analysis
