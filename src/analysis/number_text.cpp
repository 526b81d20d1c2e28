/*
 * Formats counts and byte sizes for display, with a dot between thousands and a comma for
 * decimals. The byte form and the whole-number form both go through one fixed-point to_chars
 * helper.
 */
#include "analysis/number_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace kestrune::analysis {
namespace {

std::string format_fixed(double value, int decimals) {
  // to_chars rounds from the exact binary value with ties to even, which the
  // texts rely on (1280 bytes read 1,2 KiB).
  std::array<char, 400> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, decimals);
  return std::string(buffer.data(), result.ptr);
}

}  // namespace

std::string format_thousands(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A dot goes before each digit that starts a group of three from the right: 1234567 has 7
    // digits, so dots go at i=1 and i=4, giving 1.234.567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

std::string format_whole(double value) { return format_fixed(value, 0); }

std::string format_bytes(std::uint64_t n) {
  constexpr std::uint64_t kib = 1ull << 10, mib = 1ull << 20, gib = 1ull << 30;
  std::string text;
  if (n >= gib) {
    // ldexp scales by a power of two exactly, so the only rounding is in to_chars: 1610612736
    // becomes 1.5 and reads 1,50 GiB.
    text = format_fixed(std::ldexp(static_cast<double>(n), -30), 2) + " GiB";
  } else if (n >= mib) {
    text = format_fixed(std::ldexp(static_cast<double>(n), -20), 1) + " MiB";
  } else if (n >= kib) {
    text = format_fixed(std::ldexp(static_cast<double>(n), -10), 1) + " KiB";
  } else {
    return std::to_string(n) + " B";
  }
  // Only the decimal point can be a dot here, since the bytes branch has already returned.
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

}  // namespace kestrune::analysis
