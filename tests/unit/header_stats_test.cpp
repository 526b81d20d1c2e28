/*
 * Checks how parse_header pulls key and value pairs out of gstat's header text and how
 * header_value reads one as an unsigned number. parse_header starts at the first line that is
 * exactly the title and takes the indented lines below it until a line starts at the margin.
 * Within a line, a tab or a run of two or more blanks splits key from value, and lines with only
 * one piece are dropped. header_value takes the first entry whose key matches exactly, and accepts
 * it only if the whole value, blanks aside, is a decimal number that fits 64 bits. The last two
 * tests run both functions over captured Firebird 3 and 4 output.
 */
#include "analysis/header_stats.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "fixture_text.hpp"

namespace kestrune::analysis {
namespace {

using Entries = std::vector<HeaderEntry>;

// Ends in a line feed, so a case's text appended after it starts on the block's first line.
const std::string k_title = "Database header page information:\n";

TEST(ParseHeader, LineForms) {
  struct Case {
    const char* what;
    std::string text;
    Entries entries;
  };
  // Trailing colons leave the key, several value pieces join with one blank, and a key without a
  // value keeps an empty one. CRLF and blanks such as U+00A0 and U+3000 trim like ASCII ones, and
  // a single blank never separates, so "Flags 0" yields nothing.
  const Case cases[] = {
      {"tab separated", "\tPage size\t\t8192\n", {{"Page size", "8192"}}},
      {"one colon at the key's end", "\tSweep interval:\t\t20000\n", {{"Sweep interval", "20000"}}},
      {"two colons at the key's end",
       "\tSweep interval::\t\t20000\n",
       {{"Sweep interval", "20000"}}},
      {"value with inner blanks and a comma",
       "\tAttributes\t\tforce write, no reserve\n",
       {{"Attributes", "force write, no reserve"}}},
      {"key and tabs without a value keep the key",
       "\tAttributes\t\t\n\tSweep interval:\t\t  \n",
       {{"Attributes", ""}, {"Sweep interval", ""}}},
      {"two values joined by one blank",
       "\tKey\tfirst value\t\tsecond\n",
       {{"Key", "first value second"}}},
      {"blanks only, two or more between key and value",
       "    Page size       4096  \n",
       {{"Page size", "4096"}}},
      {"blanks between key and value, a trailing tab",
       "    Page size   4096\t\n",
       {{"Page size", "4096"}}},
      {"one blank between key and value", "  Flags 0\n", {}},
      {"sub-heading ending in a colon", "    Variable header data:\n", {}},
      {"one piece starting with an asterisk", "\t*END*\n", {}},
      {"blank and white-space-only lines", "\n\t\t\n   \n", {}},
      {"CRLF line ends",
       "\tPage size\t\t8192\r\n    ODS version     12.0\r\n",
       {{"Page size", "8192"}, {"ODS version", "12.0"}}},
      {"last line without a line feed",
       "\tPage size\t\t8192\n\tNext transaction\t14",
       {{"Page size", "8192"}, {"Next transaction", "14"}}},
      {"Unicode indentation and trailing blanks",
       "\u00A0Page size\t\t8192\u3000\n",
       {{"Page size", "8192"}}},
      {"repeated keys all kept, in line order",
       "\tPage size\t\tx\n\tPage size\t\t4096\n",
       {{"Page size", "x"}, {"Page size", "4096"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Prefixing the title puts each case inside the block; the no-title case below shows that
    // without it nothing is returned.
    EXPECT_EQ(parse_header(k_title + c.text), c.entries);
  }
}

// The statistics start with the database's path, which can hold any line.
TEST(ParseHeader, OnlyTheBlockUnderItsTitle) {
  const std::string header = "\tPage size\t\t8192\n\tNext transaction\t14\n";
  const Entries both = {{"Page size", "8192"}, {"Next transaction", "14"}};
  struct Case {
    const char* what;
    std::string text;
    Entries entries;
  };
  // The first line equal to the title opens the block, even inside a quoted path. The title with a
  // leading word or a trailing blank does not count, a CRLF title does, and a title with nothing
  // after it yields no entries.
  const Case cases[] = {
      {"a path holding a header line",
       "\nDatabase \"/dados/x\n\tPage size\t\t1024\n\"\nGstat execution time Mon\n\n" + k_title +
           header,
       both},
      {"a path holding the title and a header line, the first title counts",
       "Database \"/x\nDatabase header page information:\n\tPage size\t\t1024\n\"\n" + k_title +
           header,
       {{"Page size", "1024"}}},
      {"no title", header, {}},
      {"the title inside a line is no title",
       "x Database header page information:\n" + header + "Database header page information: \n" +
           header,
       {}},
      {"a line at the margin ends the block",
       k_title + header + "Gstat completion time Mon\n\tFlags\t\t\t0\n", both},
      {"blank lines and the variable data's sub-heading stay inside",
       k_title + header + "\n    Variable header data:\n\tSweep interval:\t\t20000\n\t*END*\n",
       {{"Page size", "8192"}, {"Next transaction", "14"}, {"Sweep interval", "20000"}}},
      {"title and lines ending in CRLF",
       "Database header page information:\r\n\tPage size\t\t8192\r\nFile x\r\n\tFlags\t0\r\n",
       {{"Page size", "8192"}}},
      {"the title as the last line", std::string("x\nDatabase header page information:"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parse_header(c.text), c.entries);
  }
}

TEST(HeaderValue, FirstEntryOfTheKeyReadAsUnsigned) {
  struct Case {
    const char* what;
    Entries entries;
    const char* key;
    std::optional<std::uint64_t> value;
  };
  // Only the first entry with the key is read, so an unreadable first value gives nullopt even
  // when a later one parses. 18446744073709551616 is one past UINT64_MAX and overflows.
  const Case cases[] = {
      {"plain", {{"Page size", "8192"}}, "Page size", 8192},
      {"blanks around a plus sign", {{"Page size", " +512 "}}, "Page size", 512},
      {"largest value",
       {{"Next transaction", "18446744073709551615"}},
       "Next transaction",
       UINT64_MAX},
      {"2^64", {{"Next transaction", "18446744073709551616"}}, "Next transaction", std::nullopt},
      {"minus sign", {{"Page size", "-4096"}}, "Page size", std::nullopt},
      {"unit after the number", {{"Page size", "4096 bytes"}}, "Page size", std::nullopt},
      {"hexadecimal", {{"Page size", "0x1000"}}, "Page size", std::nullopt},
      {"empty", {{"Page size", ""}}, "Page size", std::nullopt},
      {"key in another case", {{"Page size", "8192"}}, "page size", std::nullopt},
      {"no such key", {{"Flags", "0"}}, "Page size", std::nullopt},
      {"first of two unreadable",
       {{"Page size", "n/a"}, {"Page size", "8192"}},
       "Page size",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(header_value(c.entries, c.key), c.value);
  }
}

// Keeps entry order and duplicates, so comparing against a list checks order and count as well as
// names.
std::vector<std::string> keys_of(const Entries& entries) {
  std::vector<std::string> keys;
  for (const auto& entry : entries) keys.push_back(entry.first);
  return keys;
}

// Returns the first matching key's value, or "<missing>" so an absent key shows plainly in the
// failure text.
std::string value_of(const Entries& entries, const std::string& key) {
  for (const auto& [k, v] : entries)
    if (k == key) return v;
  return "<missing>";
}

TEST(ParseHeader, RealFirebird3Header) {
  const Entries entries = parse_header(testing::fixture_text("fb3_header.txt"));

  const std::vector<std::string> keys = keys_of(entries);
  // Keys must match in number and order, so any line split wrongly or dropped fails here.
  const std::vector<std::string> expected_keys = {"Flags",
                                                  "Generation",
                                                  "System Change Number",
                                                  "Page size",
                                                  "ODS version",
                                                  "Oldest transaction",
                                                  "Oldest active",
                                                  "Oldest snapshot",
                                                  "Next transaction",
                                                  "Sequence number",
                                                  "Next attachment ID",
                                                  "Implementation",
                                                  "Shadow count",
                                                  "Page buffers",
                                                  "Next header page",
                                                  "Database dialect",
                                                  "Creation date",
                                                  "Attributes"};
  EXPECT_EQ(keys, expected_keys);

  EXPECT_EQ(header_value(entries, "Page size"), 8192u);
  EXPECT_EQ(header_value(entries, "Oldest transaction"), 14u);
  EXPECT_EQ(header_value(entries, "Next transaction"), 15u);
  // The ODS version is not a plain whole number, so header_value refuses it; its raw text is
  // checked in the Firebird 4 test.
  EXPECT_EQ(header_value(entries, "ODS version"), std::nullopt);
  EXPECT_EQ(value_of(entries, "Implementation"), "HW=AMD/Intel/x64 little-endian OS=Linux CC=gcc");
  EXPECT_EQ(value_of(entries, "Creation date"), "Dec 14, 2026 15:05:37");
  EXPECT_EQ(value_of(entries, "Attributes"), "force write");
}

// Captured by scripts/capture_fixtures.sh through a Firebird 4.0 server from a
// read-only replica: the 3.0 items in the same order, then the GUID from the
// variable header data; the replica shows in the attributes.
TEST(ParseHeader, RealFirebird4Header) {
  const Entries fb3 = parse_header(testing::fixture_text("fb3_header.txt"));
  const Entries fb4 = parse_header(testing::fixture_text("fb4_header.txt"));

  // The Firebird 4 keys must be the Firebird 3 keys, unchanged, plus one trailing Database GUID.
  std::vector<std::string> expected_keys = keys_of(fb3);
  expected_keys.push_back("Database GUID");
  EXPECT_EQ(keys_of(fb4), expected_keys);

  EXPECT_EQ(header_value(fb4, "Page size"), 8192u);
  EXPECT_EQ(header_value(fb4, "Oldest transaction"), 25u);
  EXPECT_EQ(header_value(fb4, "Next transaction"), 26u);
  EXPECT_EQ(header_value(fb4, "ODS version"), std::nullopt);
  EXPECT_EQ(value_of(fb4, "ODS version"), "13.0");
  EXPECT_EQ(value_of(fb4, "Attributes"), "force write, read-only replica");
  // The GUID must be braced uppercase hexadecimal in groups of 8, 4, 4, 4 and 12 digits.
  EXPECT_TRUE(std::regex_match(value_of(fb4, "Database GUID"),
                               std::regex(R"(\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\})")))
      << value_of(fb4, "Database GUID");
}

}  // namespace
}  // namespace kestrune::analysis
