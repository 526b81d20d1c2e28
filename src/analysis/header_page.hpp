#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrune::analysis {

// The engine reads this much of a database file before it knows the page size.
inline constexpr std::size_t k_header_read_bytes = 1024;
inline constexpr std::uint32_t k_largest_page_size = 32768;
// What check_header_page needs to see: the header page and the page after it,
// at the largest page size.
inline constexpr std::size_t k_header_check_bytes = 2 * std::size_t{k_largest_page_size};

// Whether some Firebird version writes pages of this size.
bool is_firebird_page_size(std::uint32_t page_size);

// Refuses the start of a database file that the engine would hang or spin on
// for ever instead of reporting: shorter than the engine's header read, or a
// damaged Firebird header page. A first page whose on-disk structure version
// carries the Firebird flag is a header page whatever its type byte says, and
// its page size is damaged when no Firebird version uses it, or when the page
// that starts there, present in `start`, is not the first page inventory page.
// Fails with "{path}: …". Anything else, a file that is no database or ends
// before its second page among it, is left to the engine, whose texts say what
// it is.
std::expected<void, std::string> check_header_page(std::span<const std::byte> start,
                                                   std::string_view path);

// The on-disk structure version of the database whose first header page this is.
std::uint16_t ods_version(std::span<const std::byte> first_page);

// The continuation file named in a header page of a database of on-disk
// structure `ods_version`; none when the page lists none, or is not a header
// page of a structure whose layout is known here.
std::optional<std::string> continuation_file(std::span<const std::byte> page,
                                             std::uint16_t ods_version);

}  // namespace kestrune::analysis
