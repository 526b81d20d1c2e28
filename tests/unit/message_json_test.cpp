/*
 * Checks the message reader against plain nlohmann parsing: ordinary input must read exactly as
 * the library reads it, integers beyond 64 bits keep their decimal digits for WideInteger::digits
 * to return, and anything that is not exactly one JSON value comes back discarded.
 */
#include "shell/message_json.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::shell {
namespace {

using nlohmann::json;

TEST(MessageJson, ReadsEveryValueAsTheLibraryDoes) {
  constexpr std::string_view texts[] = {
      R"({"invoke":"analyze","args":{"params":{"database":"C:\\d\\b.fdb","census":true,"dupTop":null}}})",
      R"([[], {}, [[1, [2, {"a": [3, {}]}]], 4], {"b": {"c": []}}, "e"])",
      R"({"k": 1, "k": [2], "j": {"k": 3}})",
      R"([0, -1, 9223372036854775807, -9223372036854775808, 18446744073709551615])",
      R"([3.0, 1e2, -1e300, 0.5, -0.0, 1E-7])",
      R"(["\u00e9\ud83d\ude00", "a\"b\\c\n", ""])",
      R"(  "alone"  )",
      "null",
      "false",
  };
  for (const std::string_view text : texts) {
    SCOPED_TRACE(text);
    const json read = parse_message_json(text);
    ASSERT_FALSE(read.is_discarded());
    // Equality alone is not enough, because the library calls an integer and a double of equal
    // value equal; comparing dump() also catches a change in the stored number kind, such as 3.0
    // written back as 3.
    EXPECT_EQ(read, json::parse(text));
    EXPECT_EQ(read.dump(), json::parse(text).dump());
  }
}

TEST(MessageJson, KeepsTheDigitsOfIntegersBeyondSixtyFourBits) {
  const json read = parse_message_json(
      R"({"a": [18446744073709551616, -9223372036854775809], "b": {"c": 1e20}, "d": 3})");
  ASSERT_TRUE(read.is_object());
  // 2^64 is one past the unsigned maximum and -2^63 - 1 is one below the signed minimum, so
  // neither fits in 64 bits.
  EXPECT_EQ(WideInteger::digits(read["a"][0]), "18446744073709551616");
  EXPECT_EQ(WideInteger::digits(read["a"][1]), "-9223372036854775809");
  // Written with an exponent or within range: a number as the library reads it.
  EXPECT_EQ(WideInteger::digits(read["b"]["c"]), std::nullopt);
  EXPECT_EQ(read["b"]["c"], 1e20);
  EXPECT_EQ(WideInteger::digits(read["d"]), std::nullopt);
  EXPECT_EQ(read["d"], 3);
  // Any other binary value is no marker.
  EXPECT_EQ(WideInteger::digits(json::binary({1, 2}, 7)), std::nullopt);
}

TEST(MessageJson, TextThatIsNotJsonIsDiscarded) {
  // The failures cover empty text, truncation, a trailing comma, trailing garbage, a wrong
  // literal, a missing colon and two values in a row.
  for (const std::string_view text : {"", "{", "[1,]", R"({"a":1}x)", "nul", R"({"a" 1})", "[1] [2]"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(parse_message_json(text).is_discarded());
  }
}

TEST(MessageJson, WritesForThePageWithFaultyBytesReplaced) {
  EXPECT_EQ(page_json_text(std::string("/tmp/a\"b")), R"("/tmp/a\"b")");
  // The byte 0xFF can never occur in UTF-8, and a 0xC3 lead byte with nothing after it is cut
  // short; each becomes the three bytes of U+FFFD, and the output carries no spaces.
  EXPECT_EQ(page_json_text(std::string("x\xffy")), "\"x\xef\xbf\xbdy\"");
  EXPECT_EQ(page_json_text(json::array({"/a", "/b\xc3"})), "[\"/a\",\"/b\xef\xbf\xbd\"]");
  EXPECT_EQ(page_json_text(json::object({{"width", 3}})), R"({"width":3})");
}

}  // namespace
}  // namespace kestrune::shell
