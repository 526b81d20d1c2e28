#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrune::analysis {

// Pages counted per type byte.
using PageCounts = std::array<std::uint64_t, 256>;

// Counts the pages of a database's files, read once from the first page of
// the first file to the last page of the last, by the type each belongs to.
// That is its type byte, except for a page that the page inventory marks
// free: the engine releases a page by setting its bit in the inventory and
// leaves the page as it was, so a released page counts as free whatever its
// type byte still says.
//
// Each inventory page comes before the pages it covers (the first right
// after the header, each later one as the last page the one before it
// covers), so its bits are read as the pass reaches it. Page numbers run on
// across the files: a continuation file starts with a header page of its own
// outside that numbering, which carries the number of the page after it.
//
// The inventory is read only for a first file whose header page is of an
// on-disk structure whose inventory layout is known here, at the page size
// the pages are counted at; a page the pass takes for an inventory page must
// also carry its type and its own number. Everything else, and pages no
// inventory read covers, count by their type byte alone. Header pages always
// do, and so do the inventory pages themselves.
class PageTally {
 public:
  // `page_size` is at least 1.
  explicit PageTally(std::uint64_t page_size) : m_page_size(page_size) {}

  // Whole pages of the current file, following on from those counted before.
  void count(std::span<const std::byte> pages);

  // The pages counted next begin the next file.
  void next_file() {
    ++m_file;
    m_page_in_file = 0;
  }

  const PageCounts& counts() const { return m_counts; }

 private:
  std::uint8_t type_of(std::span<const std::byte> page);
  void read_file_header(std::span<const std::byte> page);
  bool read_inventory(std::span<const std::byte> page, std::uint64_t number);

  std::uint64_t m_page_size;
  // 0 while the inventory is not read.
  std::uint64_t m_pages_per_inventory = 0;
  std::size_t m_file = 0;
  std::uint64_t m_page_in_file = 0;
  // Whether the pages of the current file have their numbers, and the
  // number that the file's first page would have.
  bool m_numbered = false;
  std::uint64_t m_number_of_first = 0;
  // The pages that the last inventory page read covers, and its bits.
  std::uint64_t m_covered_from = 0;
  std::uint64_t m_covered_pages = 0;
  std::vector<std::uint8_t> m_free_bits;
  PageCounts m_counts{};
};

}  // namespace kestrune::analysis
