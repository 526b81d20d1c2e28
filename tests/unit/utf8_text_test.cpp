#include "fbapi/utf8_text.hpp"

#include <gtest/gtest.h>

#include "fbapi/query.hpp"

namespace kestrune::fbapi {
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
      {"a\xff" "b", "a" + r + "b"},
      {"\xc3", r},                               // cut at the end
      {"\xe6\x97" "x", r + "x"},                 // one maximal subpart
      {"\xc0\xaf", r + r},                       // overlong lead
      {"\xed\xa0\x80", r + r + r},               // surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},       // past U+10FFFF
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(utf8_lossy(c.bytes), c.text);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text);
  }
}

TEST(ColumnText, TrimsUnicodeWhiteSpaceAndDecodes) {
  struct Case {
    Cell cell;
    std::string text;
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {std::string(), ""},
      {std::string("ab        "), "ab"},
      {std::string("\t\n a b \u00a0\u3000"), "a b"},
      {std::string("\u2003Zé\u202f"), "Zé"},
      {std::string("x\xff  "), std::string("x") + k_fffd},
      {std::string("   "), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell.value_or("(null)"));
    EXPECT_EQ(column_text(c.cell), c.text);
  }
}

TEST(QuoteIdentifier, DoublesQuotesAndKeepsEverythingElse) {
  struct Case {
    const char* name;
    const char* quoted;
  };
  constexpr Case cases[] = {
      {"", "\"\""},
      {"CLIENTES", "\"CLIENTES\""},
      {"a\"b", "\"a\"\"b\""},
      {"\"", "\"\"\"\""},
      {" Preço \"Médio\" ", "\" Preço \"\"Médio\"\" \""},
      {"lower", "\"lower\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quote_identifier(c.name), c.quoted);
  }
}

}  // namespace
}  // namespace kestrune::fbapi
