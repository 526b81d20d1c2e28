#include "analysis/header_page.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <bit>

namespace kestrune::analysis {
namespace {

constexpr std::uint32_t k_smallest_page_size = 1024;
constexpr std::size_t k_page_size_at = 16;
constexpr std::size_t k_ods_version_at = 18;
constexpr std::size_t k_header_end_at = 66;
constexpr std::byte k_header_page_type{1};
constexpr std::byte k_page_inventory_type{2};
constexpr std::uint16_t k_firebird_ods_flag = 0x8000;
constexpr std::byte k_entry_end{0};
constexpr std::byte k_entry_continuation_file{2};

// Database files are in the byte order of the machine that wrote them, and
// this build reads only little-endian ones.
std::uint16_t word_at(std::span<const std::byte> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(std::to_integer<unsigned>(bytes[at]) |
                                    (std::to_integer<unsigned>(bytes[at + 1]) << 8));
}

// Where the header page's variable entries start: the fixed part is longer in
// on-disk structure 12 (Firebird 3) than in 13 (Firebird 4 and 5).
std::optional<std::size_t> entries_start(std::uint16_t ods) {
  switch (ods) {
    case k_firebird_ods_flag | 12:
      return 132;
    case k_firebird_ods_flag | 13:
      return 128;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool is_firebird_page_size(std::uint32_t page_size) {
  return std::has_single_bit(page_size) && page_size >= k_smallest_page_size &&
         page_size <= k_largest_page_size;
}

std::expected<void, std::string> check_header_page(std::span<const std::byte> start,
                                                   std::string_view path) {
  if (start.size() < k_header_read_bytes)
    return std::unexpected(fmt::format(
        "{}: o arquivo tem {} bytes, menos que o cabeçalho de uma base Firebird ({} bytes)", path,
        start.size(), k_header_read_bytes));
  // The flag tells a page that Firebird wrote as its header even when the type
  // byte is damaged; anything without it the engine refuses by itself, with
  // texts that say what it is. With it, the statistics service trusts the page
  // size without looking at the type byte, and reads the database with it.
  if ((word_at(start, k_ods_version_at) & k_firebird_ods_flag) == 0) return {};
  const std::uint16_t page_size = word_at(start, k_page_size_at);
  if (!is_firebird_page_size(page_size))
    return std::unexpected(fmt::format(
        "{}: cabeçalho danificado: indica page size {}, que nenhuma versão do Firebird usa (1024 "
        "a 32768, potência de 2)",
        path, page_size));
  // Every Firebird database has its first page inventory page right after the
  // header, so a page size that is not the file's lands elsewhere. A file that
  // ends before it is cut short, which the engine reports by itself.
  if (start.size() > page_size && start[page_size] != k_page_inventory_type)
    return std::unexpected(fmt::format(
        "{}: cabeçalho danificado: indica page size {}, mas a página no byte {} é do tipo {}, não "
        "a primeira página de inventário (tipo 2) que vem logo após o cabeçalho",
        path, page_size, page_size, std::to_integer<unsigned>(start[page_size])));
  return {};
}

std::uint16_t ods_version(std::span<const std::byte> first_page) {
  if (first_page.size() < k_ods_version_at + 2) return 0;
  return word_at(first_page, k_ods_version_at);
}

std::optional<std::string> continuation_file(std::span<const std::byte> page,
                                             std::uint16_t ods_version) {
  const auto start = entries_start(ods_version);
  if (!start || page.size() < *start || page[0] != k_header_page_type) return std::nullopt;
  // Each entry is a type byte, a length byte and that many bytes; the list
  // ends with an end entry, at the offset the page records for it.
  const std::size_t end = std::min<std::size_t>(word_at(page, k_header_end_at), page.size());
  for (std::size_t at = *start; at < end && page[at] != k_entry_end;) {
    if (at + 2 > end) return std::nullopt;
    const std::size_t length = std::to_integer<std::size_t>(page[at + 1]);
    if (at + 2 + length > end) return std::nullopt;
    if (page[at] == k_entry_continuation_file && length > 0)
      return std::string(reinterpret_cast<const char*>(page.data() + at + 2), length);
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace kestrune::analysis
