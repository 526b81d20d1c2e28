/*
 * Table-driven checks of three text helpers. column_text trims white space at both ends, Unicode
 * spaces included. name_text removes only the trailing blanks. Both turn a null cell into an empty
 * text and replace a byte that is not valid UTF-8 with k_fffd. quote_identifier wraps a name in
 * double quotes and doubles every quote inside it.
 */
#include <gtest/gtest.h>

#include "fbapi/query.hpp"

namespace kestrune::fbapi {
namespace {

// Expected wherever the input holds a byte that is not valid UTF-8, as in the x\xff and Tab\xe7
// cases.
constexpr const char* k_fffd = "\xef\xbf\xbd";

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
    // A null cell has no text to print, so its trace reads (null) instead.
    SCOPED_TRACE(c.cell.value_or("(null)"));
    EXPECT_EQ(column_text(c.cell), c.text);
  }
}

// Leading spaces, a leading no-break space and a tab before the blanks all survive here; only the
// final run of plain blanks goes, and an all-blank name becomes empty.
TEST(NameText, DropsOnlyTheTrailingBlanksFirebirdPadsWith) {
  struct Case {
    Cell cell;
    std::string text;
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {std::string("CLIENTES                       "), "CLIENTES"},
      {std::string(" ESPACO    "), " ESPACO"},
      {std::string("x\U0001F600   "), "x\U0001F600"},
      {std::string("\u00a0A\t  "), "\u00a0A\t"},
      {std::string("Tab\xe7  "), std::string("Tab") + k_fffd},
      {std::string("    "), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell.value_or("(null)"));
    EXPECT_EQ(name_text(c.cell), c.text);
  }
}

TEST(QuoteIdentifier, DoublesQuotesAndKeepsEverythingElse) {
  struct Case {
    const char* name;
    const char* quoted;
  };
  // An empty name still gets its pair of quotes, and a name that is a single quote becomes four
  // quotes.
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
