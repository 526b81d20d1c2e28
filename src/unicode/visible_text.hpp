#pragma once

#include <string>
#include <string_view>

namespace kestrune::unicode {

// The text as a terminal may show it: invalid UTF-8 repaired (utf8_lossy),
// then every control character written out instead of acted on: line feed,
// carriage return and tab as \n, \r and \t, the other C0 controls and DEL as
// \x and two hexadecimal digits (ESC is \x1b), the C1 controls U+0080 to
// U+009F as \u and four. Everything else, the backslash included, is kept.
// With LineFeeds::kept a line feed stays a line break: for texts whose lines
// the program itself made.
enum class LineFeeds { escaped, kept };
std::string visible_controls(std::string_view text, LineFeeds line_feeds = LineFeeds::escaped);

}  // namespace kestrune::unicode
