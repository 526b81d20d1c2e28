#pragma once

// UTF-8 for texts that come from outside: the server, the client library, the
// user. Every layer reads them the same way.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune::unicode {

// The bytes as UTF-8 text: every maximal invalid subsequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// `text` itself when it is valid UTF-8, otherwise its lossy form kept in
// `storage`, so valid text (nearly all of it) is never copied.
std::string_view utf8_repaired(std::string_view text, std::string& storage);

// Byte length of the Unicode white-space character that starts `text`, 0 if none.
std::size_t leading_space_length(std::string_view text);

// The text without leading and trailing Unicode white space (tab to carriage
// return, space, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000); trimming stops at a byte that is not valid UTF-8.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace kestrune::unicode
