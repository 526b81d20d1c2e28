/*
 * Trims white space from both ends of a text by matching the UTF-8 byte forms of the white-space
 * code points without decoding, so stray bytes elsewhere in the text never stop the trim.
 */
#include "analysis/text_trim.hpp"

#include <array>

namespace kestrune::analysis {

namespace {

// UTF-8 forms of the white space code points.
constexpr std::array<std::string_view, 25> k_spaces{
    "\t",           "\n",           "\v",           "\f",           "\r",
    " ",            "\u0085",       "\u00A0",       "\u1680",       "\u2000",
    "\u2001",       "\u2002",       "\u2003",       "\u2004",       "\u2005",
    "\u2006",       "\u2007",       "\u2008",       "\u2009",       "\u200A",
    "\u2028",       "\u2029",       "\u202F",       "\u205F",       "\u3000"};

// No form is a prefix or suffix of another, so at most one entry matches at either end and the
// order of the table does not change the result.
std::size_t leading_space(std::string_view text) {
  for (const auto space : k_spaces)
    if (text.starts_with(space)) return space.size();
  return 0;
}

std::size_t trailing_space(std::string_view text) {
  for (const auto space : k_spaces)
    if (text.ends_with(space)) return space.size();
  return 0;
}

}  // namespace

std::string_view trim_space(std::string_view text) {
  while (const std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (const std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

}  // namespace kestrune::analysis
