#include "analysis/page_tally.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "analysis/page_types.hpp"
#include "synthetic_database.hpp"

namespace kestrune::analysis {
namespace {

using testing::header_page;
using testing::inventory_page;
using testing::numbered_page;

constexpr std::uint32_t k_page = 1024;
// Pages that one inventory page of 1 KiB covers.
constexpr std::uint32_t k_per_inventory = (k_page - 28) * 8;

using Pages = std::vector<std::string>;

std::string page(std::uint8_t type, std::uint32_t number) {
  return numbered_page(k_page, type, number);
}

// A header page of `k_page` bytes that says its pages are of `page_size`.
std::string first_header(std::uint16_t ods = testing::k_ods12, std::uint32_t page_size = k_page) {
  std::string header = header_page({.page_size = k_page, .ods = ods});
  testing::put_word(header, 16, page_size);
  return header;
}

// The header of the continuation file whose pages start at `first_number`.
std::string continuation_header(std::uint32_t first_number) {
  return header_page({.page_size = k_page, .sequence = 1, .number = first_number});
}

// A first file up to the second inventory page, all in use, then
// `after` after it.
Pages past_the_first_inventory(std::string second_inventory, const Pages& after) {
  Pages pages{first_header(), inventory_page(k_page, 1)};
  for (std::uint32_t number = 2; number < k_per_inventory - 1; ++number)
    pages.push_back(page(5, number));
  pages.push_back(std::move(second_inventory));
  pages.insert(pages.end(), after.begin(), after.end());
  return pages;
}

std::span<const std::byte> bytes_of(const std::string& text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

// Counts `files`, each handed over in pieces of `pages_per_piece` pages.
std::map<std::string, std::uint64_t> tally_of(const std::vector<Pages>& files,
                                              std::size_t pages_per_piece) {
  PageTally tally(k_page);
  for (std::size_t file = 0; file < files.size(); ++file) {
    if (file > 0) tally.next_file();
    const Pages& pages = files[file];
    for (std::size_t at = 0; at < pages.size(); at += pages_per_piece) {
      std::string piece;
      for (std::size_t i = at; i < std::min(pages.size(), at + pages_per_piece); ++i)
        piece += pages[i];
      tally.count(bytes_of(piece));
    }
  }
  std::map<std::string, std::uint64_t> by_key;
  for (std::size_t type = 0; type < tally.counts().size(); ++type)
    if (tally.counts()[type] > 0)
      by_key[page_type_key(static_cast<std::uint8_t>(type))] = tally.counts()[type];
  return by_key;
}

struct Case {
  const char* name;
  std::vector<Pages> files;
  std::map<std::string, std::uint64_t> pages_by_key;
};

// Pages 2 to 7 of a first file: a transaction inventory, a pointer page, a
// data page the inventory may mark free, a data page, a BLOB page it may
// mark free, an index page.
Pages first_file(std::string header, std::string inventory) {
  return {std::move(header), std::move(inventory), page(3, 2), page(4, 3),
          page(5, 4),        page(5, 5),           page(8, 6), page(7, 7)};
}

const std::map<std::string, std::uint64_t> k_by_type_byte = {
    {"header", 1}, {"pip", 1},  {"tip", 1},  {"pointer", 1},
    {"data", 2},   {"blob", 1}, {"index", 1}};
const std::map<std::string, std::uint64_t> k_with_released = {
    {"header", 1}, {"pip", 1},  {"tip", 1},  {"pointer", 1},
    {"data", 1},   {"free", 2}, {"index", 1}};

TEST(PageTally, PagesTheInventoryMarksFreeCountAsFree) {
  const std::string released = inventory_page(k_page, 1, {4, 6});
  const std::vector<Case> cases = {
      {"on-disk structure 12", {first_file(first_header(), released)}, k_with_released},
      {"on-disk structure 13",
       {first_file(first_header(testing::k_ods13), released)},
       k_with_released},
      {"every page in use",
       {first_file(first_header(), inventory_page(k_page, 1))},
       k_by_type_byte},
      // The layout of its inventory is not read here.
      {"on-disk structure 11", {first_file(first_header(0x800B), released)}, k_by_type_byte},
      {"a header of another page size", {first_file(first_header(testing::k_ods12, 2048), released)},
       k_by_type_byte},
      {"no header first", {first_file(page(5, 0), released)},
       {{"data", 3}, {"pip", 1}, {"tip", 1}, {"pointer", 1}, {"blob", 1}, {"index", 1}}},
      {"an inventory page that does not carry its own number",
       {first_file(first_header(), inventory_page(k_page, 9, {4, 6}))},
       k_by_type_byte},
      // Bits 1 to 3 and 5 to 7 set: only the header, the inventory page
      // itself and page 4 keep their types.
      {"an inventory page of garbage",
       {first_file(first_header(), numbered_page(k_page, 2, 1))},
       {{"header", 1}, {"pip", 1}, {"data", 1}, {"free", 5}}},
      {"a continuation file",
       {{first_header(), inventory_page(k_page, 1, {6}), page(3, 2), page(4, 3), page(5, 4)},
        {continuation_header(5), page(5, 5), page(5, 6), page(8, 7)}},
       {{"header", 2}, {"pip", 1}, {"tip", 1}, {"pointer", 1}, {"data", 2}, {"free", 1},
        {"blob", 1}}},
      {"a continuation file whose header carries no page number",
       {{first_header(), inventory_page(k_page, 1, {6}), page(3, 2), page(4, 3), page(5, 4)},
        {continuation_header(0), page(5, 5), page(5, 6), page(8, 7)}},
       {{"header", 2}, {"pip", 1}, {"tip", 1}, {"pointer", 1}, {"data", 3}, {"blob", 1}}},
      {"a continuation file numbered past every page covered",
       {{first_header(), inventory_page(k_page, 1, {6}), page(3, 2), page(4, 3), page(5, 4)},
        {continuation_header(0xFFFFFFFF), page(5, 5), page(5, 6), page(8, 7)}},
       {{"header", 2}, {"pip", 1}, {"tip", 1}, {"pointer", 1}, {"data", 3}, {"blob", 1}}},
      // The second inventory page is the last page that the first covers.
      {"the second inventory page",
       {past_the_first_inventory(inventory_page(k_page, k_per_inventory - 1, {1}),
                                 {page(5, k_per_inventory), page(8, k_per_inventory + 1)})},
       {{"header", 1}, {"pip", 2}, {"data", k_per_inventory - 2}, {"free", 1}}},
      {"a second inventory page that does not carry its own number",
       {past_the_first_inventory(inventory_page(k_page, 7, {1}),
                                 {page(5, k_per_inventory), page(8, k_per_inventory + 1)})},
       {{"header", 1}, {"pip", 2}, {"data", k_per_inventory - 2}, {"blob", 1}}},
  };
  for (const std::size_t pages_per_piece : {std::size_t{1}, std::size_t{3}, std::size_t{100000}})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(pages_per_piece));
      EXPECT_EQ(tally_of(c.files, pages_per_piece), c.pages_by_key);
    }
}

// Page sizes at which no header page can be read, down to a byte a page.
TEST(PageTally, PagesTooSmallForAHeaderCountByTheirTypeByte) {
  for (const std::uint64_t page_size : {1u, 16u, 512u}) {
    SCOPED_TRACE(page_size);
    PageTally tally(page_size);
    const std::string bytes(page_size * 4, '\x02');
    tally.count(bytes_of(bytes));
    EXPECT_EQ(tally.counts()[2], 4u);
  }
}

}  // namespace
}  // namespace kestrune::analysis
