/*
 * Reads the on-disk pages of a Firebird database from raw little-endian bytes through the byte_at,
 * word_at and long_at helpers, each page head, pointer page head and header field at a fixed
 * offset. header_layout turns the header's version word into the offsets where structures 12 and
 * 13 differ, and header_entries and crypt_plugin read from those offsets. Nothing is shared
 * between calls: each function reads only the span it is given, so callers must pass pages at
 * least as long as the offsets read, as the header's comments require.
 */
#include "analysis/header_page.hpp"

#include <algorithm>
#include <bit>

namespace kestrune::analysis {
namespace {

// Together with has_single_bit, these bounds admit exactly 1024, 2048, 4096, 8192, 16384 and
// 32768.
constexpr std::uint32_t k_smallest_page_size = 1024;
constexpr std::uint32_t k_largest_page_size = 32768;
// The version word is this flag ORed with the major version, so structure 13 is written as 0x800D.
constexpr std::uint16_t k_firebird_ods_flag = 0x8000;
constexpr std::uint16_t k_encrypted_flag = 0x40;
constexpr std::uint16_t k_crypt_changing_flag = 0x04;
constexpr std::uint16_t k_active_shadow_flag = 0x01;
constexpr std::size_t k_crypt_plugin_bytes = 32;

constexpr std::byte k_entry_end{0};
constexpr std::byte k_entry_root_file{1};
constexpr std::byte k_entry_file{2};
constexpr std::byte k_entry_last_page{3};

std::uint8_t byte_at(std::span<const std::byte> bytes, std::size_t at) {
  return std::to_integer<std::uint8_t>(bytes[at]);
}

// Low byte first: the bytes 0x34 then 0x12 give 0x1234.
std::uint16_t word_at(std::span<const std::byte> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(byte_at(bytes, at) | (byte_at(bytes, at + 1) << 8));
}

// Built from two words, the low word first, so bytes 78 56 34 12 give 0x12345678.
std::uint32_t long_at(std::span<const std::byte> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(word_at(bytes, at)) |
         (static_cast<std::uint32_t>(word_at(bytes, at + 2)) << 16);
}

// Copies exactly `length` bytes, zero bytes included; callers cut the name at its zero byte.
std::string text_at(std::span<const std::byte> bytes, std::size_t at, std::size_t length) {
  return {reinterpret_cast<const char*>(bytes.data() + at), length};
}

}  // namespace

bool is_firebird_page_size(std::uint32_t page_size) {
  return std::has_single_bit(page_size) && page_size >= k_smallest_page_size &&
         page_size <= k_largest_page_size;
}

PageHead page_head(std::span<const std::byte> page) {
  return {.type = byte_at(page, 0), .number = long_at(page, 12)};
}

PointerHead pointer_head(std::span<const std::byte> page) {
  return {.type = byte_at(page, 0),
          .flags = byte_at(page, 1),
          .sequence = long_at(page, 16),
          .next = long_at(page, 20),
          .table = word_at(page, 26)};
}

std::optional<HeaderLayout> header_layout(std::uint16_t ods_version) {
  switch (ods_version) {
    case k_firebird_ods_flag | 12:
      return HeaderLayout{.entries_at = 132, .crypt_plugin_at = 88};
    case k_firebird_ods_flag | 13:
      return HeaderLayout{.entries_at = 128, .crypt_plugin_at = 84};
    default:
      return std::nullopt;
  }
}

// Structure 11 has no layout here, yet still counts as Firebird's.
bool is_firebird_ods(std::uint16_t ods_version) {
  return ods_version == (k_firebird_ods_flag | 11) || header_layout(ods_version).has_value();
}

HeaderFields header_fields(std::span<const std::byte> page) {
  return {.page_size = word_at(page, 16),
          .ods_version = word_at(page, 18),
          .page_list = long_at(page, 20),
          .next_header = long_at(page, 24),
          .sequence = word_at(page, 40),
          .flags = word_at(page, 42),
          .entries_end = word_at(page, 66),
          .page_buffers = long_at(page, 68)};
}

bool names_crypt_plugin(const HeaderFields& fields) {
  return (fields.flags & (k_encrypted_flag | k_crypt_changing_flag)) != 0;
}

bool is_active_shadow(const HeaderFields& fields) {
  return (fields.flags & k_active_shadow_flag) != 0;
}

HeaderEntries header_entries(std::span<const std::byte> page, const HeaderLayout& layout) {
  HeaderEntries entries;
  // Each entry is a type byte, a length byte and that many bytes. A later
  // entry of a type replaces an earlier one, as in the engine.
  std::size_t at = layout.entries_at;
  // Stops at the end entry or when the type and length bytes no longer fit in the page.
  while (at + 2 <= page.size() && page[at] != k_entry_end) {
    const std::size_t length = byte_at(page, at + 1);
    // An entry running past the page ends the reading with end_at left empty, as if the entries
    // never ended.
    if (at + 2 + length > page.size()) return entries;
    if (page[at] == k_entry_file || page[at] == k_entry_root_file) {
      // The engine ends a name at its first zero byte; an empty one names no file.
      std::string name = text_at(page, at + 2, length);
      // find gives npos when there is no zero byte, so min keeps the whole name.
      name.resize(std::min(name.size(), name.find('\0')));
      (page[at] == k_entry_file ? entries.next_file : entries.root_file) =
          name.empty() ? std::nullopt : std::optional(std::move(name));
    } else if (page[at] == k_entry_last_page && at + 6 <= page.size()) {
      // Four bytes, whatever length the entry says.
      entries.last_page = long_at(page, at + 2);
    }
    // Skips the type byte, the length byte and the data: an entry of length 5 at 132 puts the next
    // one at 139.
    at += 2 + length;
  }
  // Only a loop stopped by an end byte inside the page records where that byte stands.
  if (at < page.size() && page[at] == k_entry_end) entries.end_at = at;
  return entries;
}

CryptPluginName crypt_plugin(std::span<const std::byte> page, const HeaderLayout& layout) {
  std::string field = text_at(page, layout.crypt_plugin_at, k_crypt_plugin_bytes);
  const std::size_t zero = field.find('\0');
  // With no zero byte in all 32 bytes, the whole field is returned and marked as not ended.
  if (zero == std::string::npos) return {std::move(field), false};
  field.resize(zero);
  return {std::move(field), true};
}

}  // namespace kestrune::analysis
