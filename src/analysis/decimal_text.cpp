/*
 * Parses the server's number texts by hand, checking each character before any conversion, so no
 * sign (other than one leading "+" for integers), blank, exponent or second separator gets
 * through; read_u64 refuses values that would pass 2^64 - 1.
 */
#include "analysis/decimal_text.hpp"

#include <charconv>
#include <string>
#include <system_error>

namespace kestrune::analysis {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::uint64_t> read_u64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checks before multiplying so the overflow never happens: with value 1844674407370955161,
    // digit 6 is refused, since (UINT64_MAX - 6) / 10 is 1844674407370955160, while digit 5 passes
    // and gives UINT64_MAX exactly.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<double> read_decimal(std::string_view text) {
  std::string normalized;
  normalized.reserve(text.size());
  bool separator_seen = false;
  bool digit_seen = false;
  for (const char c : text) {
    if (is_ascii_digit(c)) {
      digit_seen = true;
      normalized += c;
    } else if ((c == '.' || c == ',') && !separator_seen) {
      separator_seen = true;
      // A comma becomes a point because from_chars reads only a point.
      normalized += '.';
    } else {
      return std::nullopt;
    }
  }
  if (!digit_seen) return std::nullopt;
  double value = 0.0;
  const char* const end = normalized.data() + normalized.size();
  const auto [ptr, ec] = std::from_chars(normalized.data(), end, value, std::chars_format::fixed);
  // ptr must reach the end, so a text that parses only in part is refused.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace kestrune::analysis
