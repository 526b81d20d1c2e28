/*
 * Appends items to a byte string: a tag byte, then a length of one or two little-endian bytes and
 * the value, or a four-byte number. A value too long for its length field is not appended. Only
 * the first refusal's text is kept, and later items are still added. finish() returns that text in
 * place of the bytes.
 */
#include "fbapi/param_buffer.hpp"

#include <fmt/format.h>

#include <utility>

namespace kestrune::fbapi {

// For example, ("usuario", 300, 255) gives "usuario com 300 bytes (maximo 255 bytes)".
std::string too_long_text(std::string_view what, std::size_t size, std::size_t max) {
  return fmt::format("{} com {} bytes (maximo {} bytes)", what, size, max);
}

ParamBuffer& ParamBuffer::tag(std::uint8_t tag) {
  m_bytes.push_back(static_cast<char>(tag));
  return *this;
}

// "abc" under tag t becomes the bytes t, 0x03, 'a', 'b', 'c'.
ParamBuffer& ParamBuffer::short_text(std::uint8_t tag, std::string_view value,
                                     std::string_view what) {
  constexpr std::size_t k_max = 0xFF;
  // A refused value adds no bytes, not even its tag, and the chain goes on.
  if (value.size() > k_max) {
    refuse(what, value.size(), k_max);
    return *this;
  }
  this->tag(tag);
  put_le(static_cast<std::uint32_t>(value.size()), 1);
  m_bytes.append(value);
  return *this;
}

ParamBuffer& ParamBuffer::long_text(std::uint8_t tag, std::string_view value,
                                    std::string_view what, std::size_t max) {
  // Two length bytes cannot count past 0xFFFF, so a larger limit is cut down to it.
  if (max > 0xFFFF) max = 0xFFFF;
  if (value.size() > max) {
    refuse(what, value.size(), max);
    return *this;
  }
  this->tag(tag);
  // A 300-byte value gets the length bytes 0x2C, 0x01.
  put_le(static_cast<std::uint32_t>(value.size()), 2);
  m_bytes.append(value);
  return *this;
}

// The value 1 is written as 01 00 00 00.
ParamBuffer& ParamBuffer::number(std::uint8_t tag, std::uint32_t value) {
  this->tag(tag);
  put_le(value, 4);
  return *this;
}

std::expected<std::string, std::string> ParamBuffer::finish() {
  // A refusal wins over any bytes already built, and those bytes are dropped.
  if (!m_error.empty()) return std::unexpected(std::move(m_error));
  return std::move(m_bytes);
}

void ParamBuffer::put_le(std::uint32_t value, int bytes) {
  // The low byte goes first: with value 0x1234 and two bytes, this writes 0x34, then 0x12.
  for (int i = 0; i < bytes; ++i) m_bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void ParamBuffer::refuse(std::string_view what, std::size_t size, std::size_t max) {
  // Keeps the first refusal, since it names the first value that did not fit.
  if (m_error.empty()) m_error = too_long_text(what, size, max);
}

}  // namespace kestrune::fbapi
