#pragma once

#include <cstdint>
#include <string>

namespace kestrune::analysis {

// "1.234.567": groups of three digits counted from the right.
std::string format_thousands(std::uint64_t n);

// "1,2 KiB", "10,0 MiB", "1,50 GiB" or "1023 B"; the unit is chosen from n
// before rounding, so values just under a threshold read 1024 of the smaller one.
std::string format_bytes(std::uint64_t n);

// A double with no decimals, correctly rounded with ties to even.
std::string format_whole(double value);

}  // namespace kestrune::analysis
