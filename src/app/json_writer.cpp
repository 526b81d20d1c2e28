/*
 * Appends JSON values to a string: strings with escaping only, unsigned integers and booleans
 * directly. Doubles are split into their shortest round-trip digits and exponent, and that
 * exponent chooses between decimal and scientific notation.
 */
#include "app/json_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kestrune::app {

namespace {

constexpr char k_hex_digits[] = "0123456789abcdef";

// Beyond these decimal exponents of the leading digit a number is written
// in scientific notation.
constexpr int k_lowest_decimal_exponent = -5;
constexpr int k_highest_decimal_exponent = 15;

struct ShortestDigits {
  std::string digits;  // significant digits, no leading or trailing zeros
  int exponent = 0;    // power of ten of the first digit
};

// Splits the shortest round-trip form of a positive finite value into its
// digits and exponent, so the notation can be chosen independently.
ShortestDigits shortest_digits(double magnitude) {
  std::array<char, 32> buffer{};
  // Scientific form with no precision gives the shortest digits that read back: 1234.5 becomes
  // "1.2345e+03", giving digits 12345 and exponent 3; e > 1 only when a point follows the first
  // digit.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                    std::chars_format::scientific);
  const std::string_view text(buffer.data(), result.ptr);
  const std::size_t e = text.find('e');
  ShortestDigits out;
  out.digits += text[0];
  if (e > 1) out.digits.append(text.substr(2, e - 2));
  int exponent = 0;
  const char* first = text.data() + e + 2;  // past "e" and its sign
  std::from_chars(first, text.data() + text.size(), exponent);
  out.exponent = text[e + 1] == '-' ? -exponent : exponent;
  return out;
}

void append_decimal(std::string& out, const ShortestDigits& number) {
  // A negative exponent puts -exponent - 1 zeros after the point: digits 12 at exponent -5 give
  // 0.000012.
  if (number.exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-number.exponent - 1), '0');
    out += number.digits;
    return;
  }
  const auto whole_digits = static_cast<std::size_t>(number.exponent) + 1;
  // When all digits fit before the point, zeros pad them and ".0" follows, e.g. 12 at exponent 3
  // gives 1200.0; otherwise 12345 at exponent 3 splits as 1234.5.
  if (number.digits.size() <= whole_digits) {
    out += number.digits;
    out.append(whole_digits - number.digits.size(), '0');
    out += ".0";
    return;
  }
  out.append(number.digits, 0, whole_digits);
  out += '.';
  out.append(number.digits, whole_digits);
}

void append_scientific(std::string& out, const ShortestDigits& number) {
  out += number.digits[0];
  if (number.digits.size() > 1) {
    out += '.';
    out.append(number.digits, 1);
  }
  // The exponent carries its sign and no leading zeros: 1.5e-7, 1e+16.
  out += number.exponent < 0 ? "e-" : "e+";
  out += std::to_string(std::abs(number.exponent));
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
          out += "\\u00";
          out += k_hex_digits[byte >> 4];
          out += k_hex_digits[byte & 0xf];
        } else {
          out += c;
        }
      }
    }
  }
  out += '"';
}

void append_json_f64(std::string& out, double value) {
  if (!std::isfinite(value)) {
    append_json_null(out);
    return;
  }
  // signbit also catches -0.0, which therefore prints as -0.0.
  if (std::signbit(value)) out += '-';
  const double magnitude = std::fabs(value);
  if (magnitude == 0.0) {
    out += "0.0";
    return;
  }
  const ShortestDigits number = shortest_digits(magnitude);
  if (number.exponent >= k_lowest_decimal_exponent &&
      number.exponent <= k_highest_decimal_exponent) {
    append_decimal(out, number);
  } else {
    append_scientific(out, number);
  }
}

void append_json_u64(std::string& out, std::uint64_t value) {
  // Twenty characters hold the largest value, 18446744073709551615.
  std::array<char, 20> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

void append_json_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

void append_json_null(std::string& out) { out += "null"; }

}  // namespace kestrune::app
