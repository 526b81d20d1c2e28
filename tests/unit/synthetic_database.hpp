#pragma once

// Database files laid out as the engine writes them, small enough to build in
// a test: a header page, then pages that each carry their type and their own
// number. A first file holds the page inventory (page 1, every page in use),
// a transaction inventory (page 2) and the first pointer page of the list of
// pages (page 3) before its data pages; a continuation file holds its header,
// then data pages numbered on from the page after the last page of the file
// before it.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrune::testing {

inline constexpr std::uint16_t k_ods12 = 0x800C;
inline constexpr std::uint16_t k_ods13 = 0x800D;
inline constexpr int k_file_entry = 2;
inline constexpr int k_last_page_entry = 3;

inline void put_word(std::string& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

inline void put_long(std::string& bytes, std::size_t at, std::uint32_t value) {
  put_word(bytes, at, value & 0xFFFF);
  put_word(bytes, at + 2, value >> 16);
}

// Four bytes of a last-page entry.
inline std::string long_bytes(std::uint32_t value) {
  std::string bytes(4, '\0');
  put_long(bytes, 0, value);
  return bytes;
}

// A page of `size` bytes with its type and number, the rest filled with 0xEE.
inline std::string numbered_page(std::uint32_t size, std::uint8_t type, std::uint32_t number) {
  std::string page(size, '\xEE');
  page[0] = static_cast<char>(type);
  put_long(page, 12, number);
  return page;
}

inline constexpr std::uint8_t k_last_pointer_page = 0x01;

// A pointer page of table `table`, the `sequence`th of that table, with its
// flags and the next pointer page of the table (0: none).
inline std::string pointer_page(std::uint32_t size, std::uint32_t number, std::uint16_t table,
                                std::uint32_t sequence, std::uint8_t flags = k_last_pointer_page,
                                std::uint32_t next = 0) {
  std::string page = numbered_page(size, 4, number);
  page[1] = static_cast<char>(flags);
  put_long(page, 16, sequence);
  put_long(page, 20, next);
  put_word(page, 26, table);
  return page;
}

// A page inventory page that marks the pages `free` (counted from the first
// page it covers) free and every other page in use.
inline std::string inventory_page(std::uint32_t size, std::uint32_t number,
                                  const std::vector<std::uint32_t>& free = {}) {
  constexpr std::size_t k_bits_at = 28;
  std::string page = numbered_page(size, 2, number);
  std::fill(page.begin() + k_bits_at, page.end(), '\0');
  for (const std::uint32_t bit : free) page[k_bits_at + bit / 8] |= static_cast<char>(1 << (bit % 8));
  return page;
}

struct HeaderSpec {
  std::uint32_t page_size = 1024;
  std::uint16_t ods = k_ods12;
  std::uint32_t page_list = 3;
  std::uint32_t next_header = 0;
  std::uint16_t sequence = 0;
  std::uint16_t flags = 0;
  std::uint32_t number = 0;
  std::uint32_t page_buffers = 0;
  std::vector<std::pair<int, std::string>> entries{};
  std::optional<std::uint16_t> entries_end{};  // none: where the end entry is written
  std::string crypt_plugin{};                  // written with its zero byte when not empty

  std::size_t entries_at() const { return ods == k_ods13 ? 128 : 132; }
};

inline std::string header_page(const HeaderSpec& spec) {
  std::string page(spec.page_size, '\0');
  page[0] = 1;
  put_long(page, 12, spec.number);
  put_word(page, 16, spec.page_size & 0xFFFF);
  put_word(page, 18, spec.ods);
  put_long(page, 20, spec.page_list);
  put_long(page, 24, spec.next_header);
  put_word(page, 40, spec.sequence);
  put_word(page, 42, spec.flags);
  put_long(page, 68, spec.page_buffers);
  if (!spec.crypt_plugin.empty())
    page.replace(spec.ods == k_ods13 ? 84 : 88, spec.crypt_plugin.size(), spec.crypt_plugin);
  std::size_t at = spec.entries_at();
  for (const auto& [type, bytes] : spec.entries) {
    page[at++] = static_cast<char>(type);
    page[at++] = static_cast<char>(bytes.size());
    page.replace(at, bytes.size(), bytes);
    at += bytes.size();
  }
  page[at] = 0;
  put_word(page, 66, spec.entries_end.value_or(static_cast<std::uint16_t>(at)));
  return page;
}

// A first file: its header, the three pages every database starts with,
// then `data_pages` data pages.
inline std::string first_file_bytes(const HeaderSpec& spec, int data_pages) {
  const std::uint32_t size = spec.page_size;
  std::string bytes = header_page(spec) + inventory_page(size, 1) + numbered_page(size, 3, 2) +
                      pointer_page(size, 3, 0, 0);
  for (int i = 0; i < data_pages; ++i) bytes += numbered_page(size, 5, 4 + i);
  return bytes;
}

// A continuation file whose first page is `first_number`: its header carries
// that number too, and takes none of its own.
inline std::string continuation_file_bytes(HeaderSpec spec, std::uint32_t first_number,
                                           int data_pages) {
  spec.number = first_number;
  std::string bytes = header_page(spec);
  for (int i = 0; i < data_pages; ++i) bytes += numbered_page(spec.page_size, 5, first_number + i);
  return bytes;
}

}  // namespace kestrune::testing
