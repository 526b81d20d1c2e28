/*
 * Decodes and checks UTF-8 from the server. One strict decoder backs the white-space tests at
 * either end of a text and the trim that repeats them. It also backs the repair that swaps each
 * byte that does not start a well-formed sequence for U+FFFD.
 */
#include "analysis/unicode_text.hpp"

#include <cstdint>
#include <optional>

namespace kestrune::analysis {

namespace {

// One decoded character and how many bytes it took.
struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// One well-formed UTF-8 sequence at the start of `text`: no overlong forms,
// no surrogates, nothing above U+10FFFF.
std::optional<Decoded> decode(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t minimum = 0;
  // Leads C0 and C1 could only start overlong two-byte forms and F5 to FF nothing in range, so
  // they fail here; `minimum` catches the remaining overlong forms, e.g. E0 80 80 decodes to 0,
  // below 0x800.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    // Six payload bits come from each continuation byte: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  if (code_point < minimum || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return std::nullopt;
  }
  return Decoded{code_point, length};
}

// Byte length of the white-space character that ends `text`, 0 if none.
std::size_t trailing_space_length(std::string_view text) {
  // Every white-space character is one to three bytes long.
  for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
    // The shortest suffix that decodes to exactly its own length is the last character; a
    // four-byte or malformed ending matches no length and counts as no space.
    const auto decoded = decode(text.substr(text.size() - length));
    if (decoded && decoded->length == length) {
      return is_unicode_space(decoded->code_point) ? length : 0;
    }
  }
  return 0;
}

}  // namespace

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::size_t leading_space_length(std::string_view text) {
  const auto decoded = decode(text);
  return decoded && is_unicode_space(decoded->code_point) ? decoded->length : 0;
}

std::string_view trim_unicode_space(std::string_view text) {
  while (const std::size_t n = leading_space_length(text)) text.remove_prefix(n);
  while (const std::size_t n = trailing_space_length(text)) text.remove_suffix(n);
  return text;
}

std::string_view valid_utf8(std::string_view text, std::string& storage) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Statistics texts are nearly all ASCII: skip it without decoding.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const auto decoded = decode(text.substr(pos));
    if (!decoded) break;
    pos += decoded->length;
  }
  if (pos == text.size()) return text;

  storage.assign(text.substr(0, pos));
  // Each bad byte is replaced on its own, so a cut sequence E2 80 at the end becomes two U+FFFD;
  // the returned view then points into `storage`.
  while (pos < text.size()) {
    if (const auto decoded = decode(text.substr(pos))) {
      storage.append(text.substr(pos, decoded->length));
      pos += decoded->length;
    } else {
      storage.append("\xEF\xBF\xBD");
      ++pos;
    }
  }
  return storage;
}

}  // namespace kestrune::analysis
