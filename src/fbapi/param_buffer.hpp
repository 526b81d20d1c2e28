#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kestrune::fbapi {

// The text that refuses a value too long for the length field it travels with.
std::string too_long_text(std::string_view what, std::size_t size, std::size_t max);

// Builds a parameter buffer (DPB, SPB, service start buffer) item by item.
// A value that does not fit its length field is never cut: the first such
// item makes finish() fail with its text, naming the value by `what`.
class ParamBuffer {
 public:
  ParamBuffer& tag(std::uint8_t tag);
  // tag, one length byte, the value's bytes.
  ParamBuffer& short_text(std::uint8_t tag, std::string_view value, std::string_view what);
  // tag, two length bytes (little-endian), the value's bytes.
  ParamBuffer& long_text(std::uint8_t tag, std::string_view value, std::string_view what,
                         std::size_t max = 0xFFFF);
  // tag, four value bytes (little-endian).
  ParamBuffer& number(std::uint8_t tag, std::uint32_t value);

  // The bytes (moved out), or the text of the first value that did not fit.
  std::expected<std::string, std::string> finish();

 private:
  void put_le(std::uint32_t value, int bytes);
  void refuse(std::string_view what, std::size_t size, std::size_t max);

  std::string m_bytes;
  std::string m_error;
};

}  // namespace kestrune::fbapi
