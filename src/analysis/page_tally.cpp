#include "analysis/page_tally.hpp"

#include <cstring>

#include "analysis/header_page.hpp"

namespace kestrune::analysis {

void PageTally::count(std::span<const std::byte> pages) {
  const std::uint64_t whole = pages.size() / m_page_size;
  for (std::uint64_t page = 0; page < whole; ++page)
    ++m_counts[type_of(pages.subspan(page * m_page_size, m_page_size))];
}

std::uint8_t PageTally::type_of(std::span<const std::byte> page) {
  const auto type = std::to_integer<std::uint8_t>(page[0]);
  const std::uint64_t at = m_page_in_file++;
  if (at == 0) {
    read_file_header(page);
    return type;
  }
  if (!m_numbered) return type;
  const std::uint64_t number = m_number_of_first + at;
  if (type == k_page_inventory_type && read_inventory(page, number)) return type;
  // Before the covered pages the difference wraps round past them, so one
  // comparison bounds both ends.
  const std::uint64_t bit = number - m_covered_from;
  if (bit < m_covered_pages && ((m_free_bits[bit >> 3] >> (bit & 7)) & 1) != 0)
    return k_free_page_type;
  return type;
}

void PageTally::read_file_header(std::span<const std::byte> page) {
  m_numbered = false;
  const bool sized = m_page_size <= UINT32_MAX &&
                     is_firebird_page_size(static_cast<std::uint32_t>(m_page_size));
  if (!sized || page_head(page).type != k_header_page_type) return;
  const HeaderFields fields = header_fields(page);
  if (fields.page_size != m_page_size) return;
  if (m_file == 0) {
    if (!header_layout(fields.ods_version)) return;
    m_pages_per_inventory = (m_page_size - k_inventory_bits_at) * 8;
    m_number_of_first = 0;
    m_numbered = true;
    return;
  }
  // A continuation file's header carries the number of the page that follows it.
  const std::uint32_t next = page_head(page).number;
  if (m_pages_per_inventory == 0 || next == 0) return;
  m_number_of_first = std::uint64_t{next} - 1;
  m_numbered = true;
}

bool PageTally::read_inventory(std::span<const std::byte> page, std::uint64_t number) {
  // The first inventory page is page 1, each later one the last page that
  // the one before it covers.
  const std::uint64_t sequence = (number + 1) / m_pages_per_inventory;
  const std::uint64_t place =
      sequence == 0 ? k_first_inventory_page : sequence * m_pages_per_inventory - 1;
  if (number != place || page_head(page).number != number) return false;
  m_covered_from = sequence * m_pages_per_inventory;
  m_covered_pages = m_pages_per_inventory;
  const auto bits = page.subspan(k_inventory_bits_at);
  m_free_bits.resize(bits.size());
  std::memcpy(m_free_bits.data(), bits.data(), bits.size());
  return true;
}

}  // namespace kestrune::analysis
