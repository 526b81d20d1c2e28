#include "analysis/siphash.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrune::analysis {
namespace {

using namespace std::string_literals;

// Expected values come from an independent implementation: CPython 3.11's
// hash() of the same bytes with PYTHONHASHSEED=0 (SipHash-1-3, zero key),
// read as unsigned. They cover every tail length class and a fingerprint-shaped
// input (two little-endian lengths and a 24-byte slice).
TEST(Siphash13, MatchesIndependentImplementation) {
  const struct {
    std::string bytes;
    std::uint64_t hash;
  } cases[] = {
      {"\x61"s, 0x407448d2b89b1813ull},
      {"\x61\x62\x63\x64\x65\x66\x67"s, 0x6db12aae9070f506ull},
      {"\x61\x62\x63\x64\x65\x66\x67\x68"s, 0x3f7b849c0b8e35eaull},
      {"\x61\x62\x63\x64\x65\x66\x67\x68\x69"s, 0xf89b34a3d11eb6e5ull},
      {"\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15"
       "\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x20\x21\x22\x23\x24\x25\x26\x27\x28\x29\x2a\x2b"
       "\x2c\x2d\x2e\x2f\x30\x31\x32\x33\x34\x35\x36\x37\x38\x39\x3a\x3b\x3c\x3d\x3e\x3f"s,
       0x75e05fd5bbc870c6ull},
      {"\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"s, 0x562bd90f8eb2852full},
      {"\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"s, 0x76be999e3e25b2a0ull},
      {"\xd2\x04\x00\x00\x00\x00\x00\x00\x18\x00\x00\x00\x00\x00\x00\x00slice-of-twenty-four-byt"s,
       0x643e57c481e1fd55ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    EXPECT_EQ(siphash13_zero_key(c.bytes), c.hash);
  }
}

}  // namespace
}  // namespace kestrune::analysis
