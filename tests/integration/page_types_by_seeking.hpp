#pragma once

// The pages of a one-file database by type, counted the plainest way as a
// reference for the census: seek to every page and read its first byte,
// then, for every page after the header, seek to the inventory page that
// covers it and read its bit there: a page whose bit is set is free.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "analysis/page_types.hpp"

namespace kestrune::testing {

struct PageTypesBySeeking {
  std::map<std::string, std::uint64_t> pages_by_key;
  // Free pages whose first byte names another type.
  std::uint64_t released = 0;
};

inline PageTypesBySeeking page_types_by_seeking(const std::string& path,
                                                std::uint64_t page_size) {
  constexpr std::uint64_t k_bits_at = 28;
  const std::uint64_t per_inventory = (page_size - k_bits_at) * 8;
  PageTypesBySeeking counted;
  std::ifstream in(path, std::ios::binary);
  const std::uint64_t pages = std::filesystem::file_size(path) / page_size;
  for (std::uint64_t page = 0; page < pages; ++page) {
    in.seekg(static_cast<std::streamoff>(page * page_size));
    int type = in.get();
    EXPECT_NE(type, std::char_traits<char>::eof()) << "page " << page;
    if (page > 0) {
      const std::uint64_t sequence = page / per_inventory;
      const std::uint64_t inventory = sequence == 0 ? 1 : sequence * per_inventory - 1;
      const std::uint64_t bit = page % per_inventory;
      in.seekg(static_cast<std::streamoff>(inventory * page_size + k_bits_at + bit / 8));
      if (((in.get() >> (bit % 8)) & 1) != 0) {
        if (type != 0) ++counted.released;
        type = 0;
      }
    }
    ++counted.pages_by_key[analysis::page_type_key(static_cast<std::uint8_t>(type))];
  }
  return counted;
}

}  // namespace kestrune::testing
