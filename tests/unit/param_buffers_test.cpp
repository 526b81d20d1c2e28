/*
 * Checks the exact bytes of the parameter buffers sent to the database client. Each string item is
 * a tag, then its length, then its bytes. The start buffer uses a two-byte little-endian path
 * length, and the 32-bit options are stored the same way. Values too long for their length field
 * come back as errors.
 */
#include "fbapi/param_buffers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrune::fbapi {
namespace {

// Turns a list of small integers into raw bytes, so expected buffers can be written as numbers
// joined to literal text.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(ParamBuffers, DatabaseBufferCarriesUtf8MarkCredentialsCharsetAndNoGarbageCollection) {
  // The length bytes 6, 2 and 4 are the byte counts of SYSDBA, pw and UTF8.
  EXPECT_EQ(build_dpb("SYSDBA", "pw").value(), bytes({1, 77, 0, 28, 6}) + "SYSDBA" +
                                                   bytes({29, 2}) + "pw" + bytes({48, 4}) + "UTF8" +
                                                   bytes({16, 0}));
  // Empty values are still sent, with length 0.
  EXPECT_EQ(build_dpb("", "").value(),
            bytes({1, 77, 0, 28, 0, 29, 0, 48, 4}) + "UTF8" + bytes({16, 0}));
  // UTF-8 bytes are counted, not characters.
  EXPECT_EQ(build_dpb("joão", "sênha€").value().substr(0, 21),
            bytes({1, 77, 0, 28, 5}) + "joão" + bytes({29, 9}) + "sênha€");
}

TEST(ParamBuffers, ServiceBufferCarriesUtf8MarkAndCredentials) {
  EXPECT_EQ(build_spb("SYSDBA", "masterkey").value(),
            bytes({2, 2, 118, 0, 28, 6}) + "SYSDBA" + bytes({29, 9}) + "masterkey");
  EXPECT_EQ(build_spb("", "").value(), bytes({2, 2, 118, 0, 28, 0, 29, 0}));
  EXPECT_EQ(build_spb("joão", "pão").value(),
            bytes({2, 2, 118, 0, 28, 5}) + "joão" + bytes({29, 4}) + "pão");
}

TEST(ParamBuffers, StatsStartBufferHasActionPathAndOptions) {
  // The path length is stored low byte first: 9 becomes {9, 0}, and the 300-byte path below
  // becomes 0x012C, or {0x2C, 0x01}. The accented path is 30 characters but 34 bytes.
  EXPECT_EQ(build_stats_start("/db/a.fdb", k_stats_header_options).value(),
            bytes({11, 106, 9, 0}) + "/db/a.fdb" + bytes({108, 4, 0, 0, 0}));
  EXPECT_EQ(build_stats_start("e", k_stats_full_options).value(),
            bytes({11, 106, 1, 0}) + "e" + bytes({108, 0x29, 0, 0, 0}));
  EXPECT_EQ(build_stats_start("/dados/Produção/acentuação.fdb", k_stats_header_options).value(),
            bytes({11, 106, 34, 0}) + "/dados/Produção/acentuação.fdb" + bytes({108, 4, 0, 0, 0}));
  const std::string long_path(300, 'p');
  EXPECT_EQ(build_stats_start(long_path, 0).value().substr(0, 4), bytes({11, 106, 0x2C, 0x01}));
}

TEST(ParamBuffers, ValuesTooLongForTheirLengthFieldAreRefused) {
  const std::string at_limit(255, 'u');
  const std::string over(256, 'u');
  // A one-byte length field holds at most 255. Names are checked before passwords, so when both
  // are too long the user is reported.
  EXPECT_TRUE(build_dpb(at_limit, at_limit).has_value());
  EXPECT_TRUE(build_spb(at_limit, at_limit).has_value());
  EXPECT_EQ(build_dpb(over, "").error(), "usuario com 256 bytes (maximo 255 bytes)");
  EXPECT_EQ(build_dpb("", over).error(), "senha com 256 bytes (maximo 255 bytes)");
  EXPECT_EQ(build_spb(over, over).error(), "usuario com 256 bytes (maximo 255 bytes)");
  EXPECT_EQ(build_spb("", over).error(), "senha com 256 bytes (maximo 255 bytes)");

  // The whole start buffer travels with a 16-bit length, so the path gets
  // what the other items leave of 65535 bytes.
  const std::string longest_path(65526, 'p');
  const auto longest = build_stats_start(longest_path, 0);
  ASSERT_TRUE(longest.has_value());
  EXPECT_EQ(longest->size(), 65535u);
  EXPECT_EQ(build_stats_start(std::string(65527, 'p'), 0).error(),
            "caminho da base com 65527 bytes (maximo 65526 bytes)");
}

TEST(ParamBuffers, TransactionBufferIsReadOnlyReadCommitted) {
  // The transaction buffer is a fixed constant, so it is compared byte for byte.
  EXPECT_EQ(std::string(k_tpb.begin(), k_tpb.end()), bytes({3, 8, 15, 17, 6}));
}

}  // namespace
}  // namespace kestrune::fbapi
