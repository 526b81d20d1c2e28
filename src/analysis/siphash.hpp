#pragma once

#include <cstdint>
#include <string_view>

namespace kestrune::analysis {

// SipHash-1-3 with the all-zero 128-bit key.
std::uint64_t siphash13_zero_key(std::string_view bytes);

}  // namespace kestrune::analysis
