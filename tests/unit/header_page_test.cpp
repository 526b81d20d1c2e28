/*
 * Checks the header page readers against pages built by the synthetic database helpers. It covers
 * the fixed fields under both supported layouts, the variable entries after them, the crypt plugin
 * name, accepted ODS values and page sizes, and a pointer page's head. Expectations come from the
 * same HeaderSpec that built each page, so entries_at() ties the written layout to what
 * header_layout reports. The malformed cases check that the entry walk stops at the page's end.
 */
#include "analysis/header_page.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "synthetic_database.hpp"

namespace kestrune::analysis {
namespace {

using testing::HeaderSpec;
using testing::k_file_entry;
using testing::k_last_page_entry;
using testing::k_ods12;
using testing::k_ods13;

// Views the string's bytes without copying, so the string must outlive every use of the span; each
// call here passes a named local.
std::span<const std::byte> bytes_of(const std::string& page) {
  return std::as_bytes(std::span(page.data(), page.size()));
}

TEST(HeaderPage, FieldsAndLayoutsOfBothStructures) {
  HeaderSpec spec{.page_size = 8192,
                  .page_list = 3,
                  .next_header = 7,
                  .sequence = 2,
                  .flags = 0x40,
                  .number = 9,
                  .page_buffers = 0x7FFFFFFF,
                  .crypt_plugin = "DbCrypt"};
  for (const std::uint16_t ods : {k_ods12, k_ods13}) {
    SCOPED_TRACE(ods);
    spec.ods = ods;
    const std::string page = testing::header_page(spec);
    const HeaderFields fields = header_fields(bytes_of(page));
    EXPECT_EQ(fields.page_size, 8192);
    EXPECT_EQ(fields.ods_version, ods);
    EXPECT_EQ(fields.page_list, 3u);
    EXPECT_EQ(fields.next_header, 7u);
    EXPECT_EQ(fields.sequence, 2);
    EXPECT_EQ(fields.entries_end, spec.entries_at());
    EXPECT_EQ(fields.page_buffers, 0x7FFFFFFFu);
    EXPECT_TRUE(names_crypt_plugin(fields));
    const auto layout = header_layout(ods);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->entries_at, spec.entries_at());
    // The name is read through the layout for this ODS, and ended tells whether a zero byte closed
    // it inside its field.
    const CryptPluginName plugin = crypt_plugin(bytes_of(page), *layout);
    EXPECT_EQ(plugin.name, "DbCrypt");
    EXPECT_TRUE(plugin.ended);
    EXPECT_EQ(page_head(bytes_of(page)).number, 9u);
  }
  // Firebird 2.5's structure, and versions without Firebird's flag.
  for (const std::uint16_t other : {0x800B, 0x800E, 12, 13, 0x7361})
    EXPECT_FALSE(header_layout(other)) << other;
  // Only 0x800B through 0x800D count as Firebird values; their neighbours 0x800A and 0x800E and
  // plain small numbers do not.
  for (const std::uint16_t firebird : {0x800B, 0x800C, 0x800D})
    EXPECT_TRUE(is_firebird_ods(firebird)) << firebird;
  for (const std::uint16_t other : {0x800A, 0x800E, 11, 12, 0xA9C3})
    EXPECT_FALSE(is_firebird_ods(other)) << other;
  // 0x3BB leaves both the 0x04 and 0x40 bits clear and names no plugin, while 0x04 alone does.
  EXPECT_FALSE(names_crypt_plugin(HeaderFields{.flags = 0x3BB}));
  EXPECT_TRUE(names_crypt_plugin(HeaderFields{.flags = 0x04}));

  const std::string pointer = testing::pointer_page(1024, 3, 128, 5);
  const PointerHead head = pointer_head(bytes_of(pointer));
  EXPECT_EQ(head.type, 4);
  EXPECT_EQ(head.table, 128);
  EXPECT_EQ(head.sequence, 5u);
}

TEST(HeaderPage, EntriesReadAsTheEngineReadsThem) {
  const std::string name = "/data/db.fdb2";
  struct Case {
    const char* what;
    HeaderSpec spec;
    std::optional<std::string> next_file;
    std::optional<std::uint32_t> last_page;
  };
  // Later entries overwrite earlier ones, a name stops at its first zero byte, and an empty name
  // gives none. A last page always takes four bytes, so the data 05 01 followed by the next
  // entry's type 4 and length 2 reads as 0x02040105 in little-endian order.
  std::vector<Case> cases = {
      {"no entries", {}, std::nullopt, std::nullopt},
      {"a continuation file and its last page",
       {.entries = {{k_file_entry, name}, {k_last_page_entry, testing::long_bytes(400)}}},
       name,
       400},
      {"Firebird 4's layout, after its database GUID",
       {.ods = k_ods13, .entries = {{10, std::string(16, '\x97')}, {k_file_entry, name}}},
       name,
       std::nullopt},
      {"later entries replace earlier ones",
       {.entries = {{k_file_entry, "a"},
                    {k_last_page_entry, testing::long_bytes(1)},
                    {k_file_entry, name},
                    {k_last_page_entry, testing::long_bytes(0xFFFFFFFF)}}},
       name,
       0xFFFFFFFF},
      {"a name ends at its first zero byte",
       {.entries = {{k_file_entry, std::string("b.fdb2\0x", 8)}}},
       "b.fdb2",
       std::nullopt},
      {"an empty name names no file",
       {.entries = {{k_file_entry, ""}}},
       std::nullopt,
       std::nullopt},
      {"a last page is four bytes whatever its length says",
       {.entries = {{k_last_page_entry, std::string("\x05\x01", 2)}, {4, "xy"}}},
       std::nullopt,
       0x02040105u},
      // Only the encryption's entries are read up to the recorded end.
      {"the end entry stands before the recorded end",
       {.entries = {{4, "xxxx"}}, .entries_end = 140},
       std::nullopt,
       std::nullopt},
      {"the recorded end is 0", {.entries_end = 0}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string page = testing::header_page(c.spec);
    // The layout is dereferenced unchecked, so each case must use a supported ODS.
    const HeaderEntries entries = header_entries(bytes_of(page), *header_layout(c.spec.ods));
    EXPECT_EQ(entries.next_file, c.next_file);
    EXPECT_EQ(entries.last_page, c.last_page);
    // Each entry is a type byte, a length byte and its data, so the 13-byte file name adds 15 to
    // the expected end.
    std::size_t written_end = c.spec.entries_at();
    for (const auto& entry : c.spec.entries) written_end += 2 + entry.second.size();
    EXPECT_EQ(entries.end_at, written_end);
  }

  // Entries that never meet their end entry inside the page.
  std::string endless = testing::header_page({});
  // Fills the rest of the page with type 4, length 0 pairs, none of which ends the entries, so the
  // walk reaches the page's end and end_at stays empty.
  for (std::size_t at = 132; at + 1 < endless.size(); at += 2) {
    endless[at] = 4;
    endless[at + 1] = 0;
  }
  EXPECT_FALSE(header_entries(bytes_of(endless), *header_layout(k_ods12)).end_at);
  std::string overrun = testing::header_page({.entries = {{k_file_entry, name}}});
  // Gives the entry written at 132 a length of 255, which runs past the page once it is cut to 300
  // bytes, so the reader reports neither an end nor the name.
  overrun[133] = static_cast<char>(0xFF);
  overrun.resize(300);
  const HeaderEntries cut = header_entries(bytes_of(overrun), *header_layout(k_ods12));
  EXPECT_FALSE(cut.end_at);
  EXPECT_FALSE(cut.next_file);
}

TEST(HeaderPage, CryptPluginNameWithoutItsZeroByte) {
  std::string page = testing::header_page({.flags = 0x40});
  // Fills all 32 bytes of the name field at offset 88 with no zero byte, so the full width is
  // taken and ended is false.
  page.replace(88, 32, std::string(32, 'p'));
  const CryptPluginName plugin = crypt_plugin(bytes_of(page), *header_layout(k_ods12));
  EXPECT_EQ(plugin.name, std::string(32, 'p'));
  EXPECT_FALSE(plugin.ended);
}

TEST(HeaderPage, PageSizesSomeVersionUses) {
  // The six powers of two from 1024 to 32768 pass, while zero, sizes under 1024, a non-power and
  // anything above 32768 fail.
  for (const std::uint32_t size : {1024u, 2048u, 4096u, 8192u, 16384u, 32768u})
    EXPECT_TRUE(is_firebird_page_size(size)) << size;
  for (const std::uint32_t size : {0u, 1u, 16u, 512u, 3000u, 49152u, 65535u, 65536u})
    EXPECT_FALSE(is_firebird_page_size(size)) << size;
}

}  // namespace
}  // namespace kestrune::analysis
