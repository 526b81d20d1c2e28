/*
 * Makes a text safe to print by repairing its UTF-8 and then walking it byte by byte, replacing
 * each control with a visible escape. Bytes of other multi-byte characters are copied one at a
 * time, unchanged.
 */
#include "unicode/visible_text.hpp"

#include <fmt/format.h>

#include "unicode/utf8_text.hpp"

namespace kestrune::unicode {

std::string visible_controls(std::string_view text, LineFeeds line_feeds) {
  std::string storage;
  // storage holds the repaired copy when one is made, so it must outlive every later use of text.
  text = utf8_repaired(text, storage);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      out += line_feeds == LineFeeds::kept ? "\n" : "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      // For example, ESC (0x1B) becomes the four characters \x1b.
      out += fmt::format("\\x{:02x}", byte);
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080..U+009F; in valid UTF-8 the byte after 0xC2 is at least 0x80.
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[++i]));
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace kestrune::unicode
