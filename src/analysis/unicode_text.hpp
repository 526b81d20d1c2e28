#pragma once

// UTF-8 helpers for texts that come from the server.

#include <string>
#include <string_view>

namespace kestrune::analysis {

// Tab, line feed, vertical tab, form feed, carriage return, space, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_unicode_space(char32_t c);

// Byte length of the white-space character that starts `text`, 0 if none.
std::size_t leading_space_length(std::string_view text);

std::string_view trim_unicode_space(std::string_view text);

// `text` itself when it is valid UTF-8; otherwise a copy in `storage` with
// every invalid sequence replaced by U+FFFD, so that a stray byte in a name
// costs one character instead of the whole line.
std::string_view valid_utf8(std::string_view text, std::string& storage);

}  // namespace kestrune::analysis
