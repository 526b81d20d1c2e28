#pragma once

// A fresh temporary folder per test, removed with everything in it afterwards,
// and a writer for synthetic database files in it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kestrune::testing {

class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrune-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  std::filesystem::path folder() const { return m_folder; }

  // One page of `page_size` bytes per entry, starting with that byte and
  // filled with 0xEE, then `tail` bytes of 0xEE (a partial page).
  std::string write_pages(const std::string& name, std::uint64_t page_size,
                          const std::vector<std::uint8_t>& first_bytes, std::uint64_t tail = 0) {
    const std::filesystem::path path = m_folder / name;
    std::ofstream out(path, std::ios::binary);
    std::string page(page_size, '\xEE');
    for (const std::uint8_t type : first_bytes) {
      page[0] = static_cast<char>(type);
      out.write(page.data(), static_cast<std::streamsize>(page.size()));
    }
    out.write(std::string(tail, '\xEE').data(), static_cast<std::streamsize>(tail));
    EXPECT_TRUE(out.good()) << path;
    return path.string();
  }

 private:
  std::filesystem::path m_folder;
};

}  // namespace kestrune::testing
