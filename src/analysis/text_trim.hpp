#pragma once

#include <string_view>

namespace kestrune::analysis {

// `text` without Unicode white space (tab to carriage return, space, U+0085,
// U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000)
// at either end. Bytes that are not valid UTF-8 are kept.
std::string_view trim_space(std::string_view text);

}  // namespace kestrune::analysis
