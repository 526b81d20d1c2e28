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

// Whether some Firebird version writes pages of this size.
bool is_firebird_page_size(std::uint32_t page_size);

// Refuses the start of a database file that the engine would spin on for ever
// instead of reporting: shorter than the engine's header read, or a Firebird
// header page (page type 1, the Firebird flag in its on-disk structure
// version) with a page size that no Firebird version uses. Fails with
// "{path}: …". Anything else, a file that is no database among it, is left to
// the engine, whose texts say what it is.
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
