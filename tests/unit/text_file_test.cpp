/*
 * Tests write_whole_file against a scratch folder. A successful write must replace a larger file
 * with exactly the new bytes. A failed write must report the system's error text followed by " (os
 * error N)".
 */
#include "platform/text_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "scratch_folder.hpp"

namespace kestrune::platform {
namespace {

class WriteWholeFile : public testing::ScratchFolder {
 protected:
  std::string read_back(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(WriteWholeFile, ReplacesALongerFileWithExactlyTheBytes) {
  const std::string path = (folder() / "tabelas.csv").string();
  // The first file is 1,000,000 bytes longer, so a write that left the old tail would leave
  // trailing 'x' bytes.
  ASSERT_TRUE(write_whole_file(path, std::string(3'000'000, 'x')));
  std::string bytes(2'000'000, '\0');
  // Since 7 and 256 share no factor, i * 7 runs through all 256 byte values, zero included.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  const auto written = write_whole_file(path, bytes);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(read_back(path), bytes);
}

TEST_F(WriteWholeFile, FailuresGiveTheSystemsTextAndCode) {
  struct Case {
    const char* name;
    std::string path;
    int error;
  };
  // /dev/full opens, but each write to it fails with ENOSPC, so this case fails at writing rather
  // than opening.
  const Case cases[] = {
      {"missing folder", (folder() / "nao-existe" / "a.csv").string(), ENOENT},
      {"a folder", folder().string(), EISDIR},
      {"the write fails", "/dev/full", ENOSPC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto written = write_whole_file(c.path, "Tabela;Bytes\n");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(),
              std::string(std::strerror(c.error)) + " (os error " + std::to_string(c.error) + ")");
  }
}

}  // namespace
}  // namespace kestrune::platform
