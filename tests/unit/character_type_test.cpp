#include "platform/character_type.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace kestrune::platform {
namespace {

// Each test runs in a process of its own, so changing the locale here does
// not leak into other tests.
TEST(CharacterType, BecomesUtf8FromCAndKeepsAUtf8OneOfTheUser) {
  struct Case {
    const char* start;
    const char* expected;  // LC_CTYPE afterwards
  };
  for (const Case& c : {Case{"C", "C.UTF-8"}, Case{"POSIX", "C.UTF-8"}, Case{"C.utf8", "C.utf8"}}) {
    SCOPED_TRACE(c.start);
    ASSERT_NE(std::setlocale(LC_CTYPE, c.start), nullptr);
    EXPECT_EQ(character_type_is_utf8(), std::string(c.start).starts_with("C.utf8"));
    use_utf8_character_type();
    EXPECT_TRUE(character_type_is_utf8());
    EXPECT_EQ(std::string(std::setlocale(LC_CTYPE, nullptr)), c.expected);
  }
  // Only the character type changes: numbers keep the C formats.
  EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "C");
}

}  // namespace
}  // namespace kestrune::platform
