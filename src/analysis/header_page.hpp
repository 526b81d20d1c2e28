#pragma once

// The pages of a Firebird database as the engine lays them out on disk: what
// the header page and the pages it points at say of themselves. Database
// files are in the byte order of the machine that wrote them, and this build
// reads only little-endian ones. The layouts known here are those of on-disk
// structures 12 (Firebird 3) and 13 (Firebird 4 and 5), whose pages start
// alike; of 11 (Firebird 2) only the fields they share with it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kestrune::analysis {

// The engine reads this much of a database file before it knows the page size.
inline constexpr std::size_t k_header_read_bytes = 1024;
// What every page starts with: its type and its own number.
inline constexpr std::size_t k_page_head_bytes = 16;
// A pointer page up to the number of the table it belongs to.
inline constexpr std::size_t k_pointer_head_bytes = 28;

inline constexpr std::uint8_t k_free_page_type = 0;
inline constexpr std::uint8_t k_header_page_type = 1;
inline constexpr std::uint8_t k_page_inventory_type = 2;
inline constexpr std::uint8_t k_pointer_page_type = 4;

// A page inventory page of on-disk structures 12 and 13: after the page head,
// three numbers the engine keeps for its own searches, then one bit per page,
// lowest bit first, set for a page that is free.
inline constexpr std::size_t k_inventory_bits_at = 28;
// The first inventory page comes right after the header page.
inline constexpr std::uint32_t k_first_inventory_page = 1;

// Whether some Firebird version writes pages of this size.
bool is_firebird_page_size(std::uint32_t page_size);

// What a page (at least k_page_head_bytes long) says of itself.
struct PageHead {
  std::uint8_t type = 0;
  std::uint32_t number = 0;
};
PageHead page_head(std::span<const std::byte> page);

// A pointer page (at least k_pointer_head_bytes long): its place among its
// table's pointer pages, the next of them (0: none) and the table's number.
struct PointerHead {
  std::uint8_t type = 0;
  std::uint8_t flags = 0;
  std::uint32_t sequence = 0;
  std::uint32_t next = 0;
  std::uint16_t table = 0;
};
// The flag of a table's last pointer page, where the engine stops reading them.
inline constexpr std::uint8_t k_last_pointer_page_flag = 0x01;
PointerHead pointer_head(std::span<const std::byte> page);

// Where the two known layouts of the header page differ.
struct HeaderLayout {
  std::size_t entries_at;       // first variable entry
  std::size_t crypt_plugin_at;  // 32 bytes, the name ends with a zero byte
};

// The layout of the on-disk structure whose version word (Firebird's flag
// and the major version) is `ods_version`; none for any other.
std::optional<HeaderLayout> header_layout(std::uint16_t ods_version);

// Whether the version word names an on-disk structure of Firebird's, 11
// (Firebird 2) included: all of them keep the page size and the file's
// sequence number where header_fields reads them.
bool is_firebird_ods(std::uint16_t ods_version);

// The fixed fields of a header page (at least k_header_read_bytes long) that
// the engine follows.
struct HeaderFields {
  std::uint16_t page_size = 0;
  std::uint16_t ods_version = 0;
  std::uint32_t page_list = 0;  // first pointer page of the list of pages (RDB$PAGES)
  std::uint32_t next_header = 0;
  std::uint16_t sequence = 0;  // 0 in a database's first file
  std::uint16_t flags = 0;
  // Where the end entry stands, as recorded; the engine reads it only to
  // find the crypt plugin's entries.
  std::uint16_t entries_end = 0;
  std::uint32_t page_buffers = 0;  // the engine's page cache; 0: its default
};
HeaderFields header_fields(std::span<const std::byte> page);

// Whether the header's flags say that the database is or is being encrypted,
// when the engine loads the plugin the header names.
bool names_crypt_plugin(const HeaderFields& fields);

// Whether the header's flags say that the file is a shadow that the engine
// keeps as a copy of a database, and not yet a database of its own.
bool is_active_shadow(const HeaderFields& fields);

// The variable entries of a header page, read from `layout.entries_at` the way
// the engine reads them.
struct HeaderEntries {
  std::optional<std::string> root_file;  // of a shadow: the database it copies
  std::optional<std::string> next_file;
  std::optional<std::uint32_t> last_page;  // of the file whose header this is
  // Where the end entry stands; none when the entries do not end inside the
  // page, where the engine would read on past it.
  std::optional<std::size_t> end_at;
};
HeaderEntries header_entries(std::span<const std::byte> page, const HeaderLayout& layout);

// The crypt plugin's name field: the name up to its zero byte, or the whole
// field when it holds none.
struct CryptPluginName {
  std::string name;
  bool ended = false;  // by a zero byte inside the field
};
CryptPluginName crypt_plugin(std::span<const std::byte> page, const HeaderLayout& layout);

}  // namespace kestrune::analysis
