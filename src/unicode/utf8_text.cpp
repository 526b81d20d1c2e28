/*
 * Validates and repairs UTF-8 and trims Unicode white space. valid_sequence_at is the single
 * validator that every public function uses. On failure it reports the length of the maximal
 * invalid subpart, so utf8_lossy puts one replacement character in place of each such run. decode
 * assumes a sequence that has already been validated, and trimming uses it to test characters
 * against the white-space set.
 */
#include "unicode/utf8_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kestrune::unicode {
namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

// Length of the sequence a lead byte starts and the range its second byte must
// fall in (which excludes overlong forms, surrogates and values past U+10FFFF).
struct Lead {
  int length;
  std::uint8_t low;
  std::uint8_t high;
};

constexpr Lead lead_of(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  // E0 needs A0..BF next because E0 80..9F would be overlong. ED stops at 9F to keep out
  // surrogates, F0 starts at 90 for the same reason as E0, and F4 stops at 8F to stay at or below
  // U+10FFFF.
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  // Continuation bytes 80..BF, C0, C1 and F5..FF start no sequence.
  return {0, 0, 0};
}

// Bytes of the valid sequence at i, or 0 with `invalid` set to the length of
// the maximal invalid subpart to replace.
std::size_t valid_sequence_at(std::string_view s, std::size_t i, std::size_t& invalid) {
  const auto b = static_cast<std::uint8_t>(s[i]);
  if (b < 0x80) return 1;
  const Lead lead = lead_of(b);
  // A rejected lead byte alone is one invalid subpart.
  invalid = 1;
  if (lead.length == 0) return 0;
  std::size_t k = i + 1;
  for (int n = 1; n < lead.length; ++n, ++k) {
    // A sequence cut off by the end of text is invalid over the bytes seen so far.
    if (k >= s.size()) return 0;
    const auto c = static_cast<std::uint8_t>(s[k]);
    const bool ok = n == 1 ? (c >= lead.low && c <= lead.high) : (c >= 0x80 && c <= 0xBF);
    if (!ok) return 0;
    // Each accepted continuation byte extends the invalid run. For E2 82 41, invalid becomes 2 and
    // the byte 41 fails, so E2 82 is replaced once and 41 is kept.
    invalid = k - i + 1;
  }
  return static_cast<std::size_t>(lead.length);
}

char32_t decode(std::string_view s, std::size_t i, std::size_t len) {
  const auto b = static_cast<std::uint8_t>(s[i]);
  // Keeps the payload bits of the lead byte. For C3 A9, (C3 & 1F) = 3, shifted by 6 gives C0, and
  // OR 29 gives E9.
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k)
    cp = (cp << 6) | (static_cast<std::uint8_t>(s[i + k]) & 0x3F);
  return cp;
}

bool is_white_space(char32_t c) {
  constexpr std::array<char32_t, 9> singles = {0x20,   0x85,   0xA0,   0x1680, 0x2028,
                                               0x2029, 0x202F, 0x205F, 0x3000};
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x2000 && c <= 0x200A) ||
         std::ranges::find(singles, c) != singles.end();
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t invalid = 0;
    const std::size_t len = valid_sequence_at(bytes, i, invalid);
    if (len > 0) {
      // Valid sequences are copied byte for byte.
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      // One replacement per maximal invalid subpart, never one per byte.
      out.append(k_replacement);
      i += invalid;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t invalid = 0;
    const std::size_t len = valid_sequence_at(bytes, i, invalid);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string_view utf8_repaired(std::string_view text, std::string& storage) {
  // The result views either the input or storage, so storage must outlive it.
  if (is_valid_utf8(text)) return text;
  storage = utf8_lossy(text);
  return storage;
}

std::size_t leading_space_length(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t invalid = 0;
  const std::size_t len = valid_sequence_at(text, 0, invalid);
  // Only the first character is examined; an invalid or non-space start yields 0.
  return len > 0 && is_white_space(decode(text, 0, len)) ? len : 0;
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (const std::size_t len = leading_space_length(text.substr(begin))) begin += len;
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t invalid = 0;
    const std::size_t len = valid_sequence_at(text, start, invalid);
    // A stray continuation byte, an invalid sequence or one that does not end exactly at end stops
    // trimming there.
    if (len != end - start || !is_white_space(decode(text, start, len))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace kestrune::unicode
