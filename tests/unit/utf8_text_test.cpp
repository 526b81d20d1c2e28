#include "unicode/utf8_text.hpp"

#include <gtest/gtest.h>


namespace kestrune::unicode {
namespace {

constexpr const char* k_fffd = "\xef\xbf\xbd";

TEST(Utf8Lossy, InvalidSequencesBecomeOneReplacementEach) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::string r = k_fffd;
  const Case cases[] = {
      {"plain ascii", "plain ascii"},
      {"Crédito ção 日本 😀", "Crédito ção 日本 😀"},
      {"a\xff"
       "b",
       "a" + r + "b"},
      {"\xc3", r},  // cut at the end
      {"\xe6\x97"
       "x",
       r + "x"},                            // one maximal subpart
      {"\xc0\xaf", r + r},                  // overlong lead
      {"\xed\xa0\x80", r + r + r},          // surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(utf8_lossy(c.bytes), c.text);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text);
  }
}

TEST(TrimUnicodeSpace, UnicodeSpaceAtBothEndsOnly) {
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
    EXPECT_EQ(trim_unicode_space(c.text), c.trimmed);
  }
}

TEST(TrimUnicodeSpace, MoreBlanksAndSymbols) {
  struct Case {
    const char* text;
    const char* trimmed;
  };
  const Case cases[] = {
      {" \t\r\nabc\v\f ", "abc"},
      {"\u00A0\u3000valor\u2028\u202F", "valor"},
      {"\u0085a b\u205F", "a b"},
      {"\u00A9x\u00E9", "\u00A9x\u00E9"},  // letters and symbols with multi-byte forms stay
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim_unicode_space(c.text), c.trimmed);
  }
}

TEST(Utf8Repaired, ValidTextIsNotCopiedInvalidIsReplaced) {
  std::string storage;
  const std::string valid = "A\u00E7\u00E3o";
  EXPECT_EQ(utf8_repaired(valid, storage).data(), valid.data()) << "valid text is not copied";

  struct Case {
    std::string text;
    std::string repaired;
  };
  const Case cases[] = {
      {"ab\xFF"
       "cd",
       "ab\uFFFDcd"},
      {"A\xE7\xE3o", "A\uFFFD\uFFFDo"},        // Latin-1 bytes
      {"\xC0\xAF", "\uFFFD\uFFFD"},            // overlong "/"
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"x\xE2\x82", "x\uFFFD"},                // cut short at the end: one maximal subpart
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.repaired);
    EXPECT_EQ(utf8_repaired(c.text, storage), c.repaired);
  }
}

}  // namespace
}  // namespace kestrune::unicode
