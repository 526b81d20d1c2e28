#pragma once

// The JSON of the page bridge: how a message's text is read and how a value
// is written back to the page. Free of GTK so the command readers and their
// tests use the same reading and writing.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune::shell {

// An integer beyond the 64-bit range (below -2^63, from 2^64). The JSON
// library reads one as a float, the same as a number written with a fraction
// or an exponent; readers that tell the two apart find it in a message's
// value as this marker instead, holding the digits as the page wrote them.
// The marker is a binary value, which no JSON text gives.
class WideInteger {
 public:
  static nlohmann::json marker(std::string_view digits) {
    return nlohmann::json::binary(std::vector<std::uint8_t>(digits.begin(), digits.end()),
                                  k_subtype);
  }

  // The digits when `value` is the marker of such an integer.
  static std::optional<std::string> digits(const nlohmann::json& value) {
    if (!value.is_binary()) return std::nullopt;
    const auto& binary = value.get_binary();
    if (!binary.has_subtype() || binary.subtype() != k_subtype) return std::nullopt;
    return std::string(binary.begin(), binary.end());
  }

 private:
  static constexpr std::uint8_t k_subtype = 0x57;
};

// Builds a message's value from the library's parse events, as the library's
// own reader would, except for the wide integers above.
class MessageReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit MessageReader(nlohmann::json& root) : m_root(root) {}

  bool null() override { return put(nullptr); }
  bool boolean(bool value) override { return put(value); }
  bool number_integer(number_integer_t value) override { return put(value); }
  bool number_unsigned(number_unsigned_t value) override { return put(value); }
  bool number_float(number_float_t value, const string_t& text) override {
    if (text.find_first_of(".eE") == string_t::npos) return put(WideInteger::marker(text));
    return put(value);
  }
  bool string(string_t& value) override { return put(std::move(value)); }
  bool binary(binary_t& value) override { return put(nlohmann::json(std::move(value))); }

  bool start_object(std::size_t) override {
    m_open.push_back(place(nlohmann::json::object()));
    return true;
  }
  bool key(string_t& name) override {
    m_key = std::move(name);
    return true;
  }
  bool end_object() override {
    m_open.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    m_open.push_back(place(nlohmann::json::array()));
    return true;
  }
  bool end_array() override {
    m_open.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override {
    m_failed = true;
    return false;
  }

  bool failed() const { return m_failed; }

 private:
  bool put(nlohmann::json value) {
    place(std::move(value));
    return true;
  }

  // Where a value goes: the root, the end of the open array, or the open
  // object under the last key (a repeated key keeps its last value).
  nlohmann::json* place(nlohmann::json value) {
    if (m_open.empty()) {
      m_root = std::move(value);
      return &m_root;
    }
    nlohmann::json& container = *m_open.back();
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    nlohmann::json& slot = container[m_key];
    slot = std::move(value);
    return &slot;
  }

  nlohmann::json& m_root;
  std::vector<nlohmann::json*> m_open;  // the arrays and objects not yet closed
  std::string m_key;
  bool m_failed = false;
};

// The JSON value of `text`; a discarded value when it is not JSON.
inline nlohmann::json parse_message_json(std::string_view text) {
  nlohmann::json result;
  MessageReader reader(result);
  if (!nlohmann::json::sax_parse(text, &reader) || reader.failed())
    return nlohmann::json(nlohmann::json::value_t::discarded);
  return result;
}

// The JSON text of `value` for the page; bytes of its texts that are not
// UTF-8 become U+FFFD instead of failing.
inline std::string page_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kestrune::shell
