/*
 * Hashes a byte string with SipHash-1-3 under the all-zero key. Whole 8-byte little-endian words
 * are absorbed with one compression round each, and the tail and the length make one last word.
 * Three finalization rounds then fold the four state words into the result.
 */
#include "analysis/siphash.hpp"

#include <bit>
#include <cstring>

namespace kestrune::analysis {
namespace {

struct SipState {
  std::uint64_t v0 = 0x736f6d6570736575ull;
  std::uint64_t v1 = 0x646f72616e646f6dull;
  std::uint64_t v2 = 0x6c7967656e657261ull;
  std::uint64_t v3 = 0x7465646279746573ull;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void absorb(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

// Reads eight bytes as a little-endian word whatever the host's byte order, by shifting them in
// from the highest byte down.
std::uint64_t load_le64(const char* p) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(p[i]);
  return value;
}

}  // namespace

std::uint64_t siphash13_zero_key(std::string_view bytes) {
  SipState s;
  const std::size_t whole = bytes.size() & ~std::size_t{7};
  for (std::size_t i = 0; i < whole; i += 8) s.absorb(load_le64(bytes.data() + i));

  // The length's low byte goes into the top byte and the 0 to 7 leftover bytes into the low ones:
  // for 11 bytes the top byte is 11, and bytes 8 to 10 fill the lowest three bytes.
  std::uint64_t last = static_cast<std::uint64_t>(bytes.size()) << 56;
  for (std::size_t i = whole; i < bytes.size(); ++i)
    last |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * (i - whole));
  s.absorb(last);

  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace kestrune::analysis
