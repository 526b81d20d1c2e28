#pragma once

#include <string>
#include <string_view>

namespace kestrune::fbapi {

// The bytes as UTF-8 text: every maximal invalid subsequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// The text without leading and trailing Unicode white space; trimming stops
// at a byte that is not part of valid UTF-8.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace kestrune::fbapi
