#pragma once

// How the page bridge reads a message's JSON text. Free of GTK so the
// command readers and their tests use the same reading.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::shell {

// The parser holds an integer beyond its 64-bit integers (below -2^63, from
// 2^64) as a float, the same as a number written with a fraction or an
// exponent. Readers that tell the two apart get such an integer as a binary
// value of this subtype holding its text; no JSON text gives a binary value.
inline constexpr std::uint8_t k_wide_integer_subtype = 0x57;

namespace detail {

class MessageSax : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
 public:
  explicit MessageSax(nlohmann::json& result)
      : nlohmann::detail::json_sax_dom_parser<nlohmann::json>(result, false) {}

  bool number_float(double value, const std::string& text) {
    if (text.find_first_of(".eE") != std::string::npos)
      return json_sax_dom_parser::number_float(value, text);
    nlohmann::json::binary_t digits(std::vector<std::uint8_t>(text.begin(), text.end()),
                                    k_wide_integer_subtype);
    return binary(digits);
  }
};

}  // namespace detail

// The JSON value of `text`; a discarded value when it is not JSON.
inline nlohmann::json parse_message_json(std::string_view text) {
  nlohmann::json result;
  detail::MessageSax sax(result);
  if (!nlohmann::json::sax_parse(text, &sax) || sax.is_errored())
    return nlohmann::json(nlohmann::json::value_t::discarded);
  return result;
}

// The text of an integer beyond the 64-bit range, as parse_message_json keeps it.
inline std::optional<std::string> wide_integer_text(const nlohmann::json& value) {
  if (!value.is_binary()) return std::nullopt;
  const auto& binary = value.get_binary();
  if (!binary.has_subtype() || binary.subtype() != k_wide_integer_subtype) return std::nullopt;
  return std::string(binary.begin(), binary.end());
}

}  // namespace kestrune::shell
