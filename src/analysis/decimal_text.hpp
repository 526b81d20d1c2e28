#pragma once

// Numbers as the server writes them in its texts.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrune::analysis {

// An optional single "+", then one or more digits 0-9 and nothing else, with
// a value below 2^64. No trimming: callers trim where blanks may occur.
std::optional<std::uint64_t> read_u64(std::string_view text);

// Digits 0-9 with at most one decimal separator, a point or a comma (the
// engine writes its averages in the locale of the process running it), and at
// least one digit: "96.40", "45,97", "5." and ".5" are numbers; "1.2.3", a
// lone separator and an empty text are not.
std::optional<double> read_decimal(std::string_view text);

}  // namespace kestrune::analysis
