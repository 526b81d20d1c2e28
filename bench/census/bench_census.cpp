// The page census alone, for comparing its throughput with a plain read of
// the same file.
//
//   bench_census make FILE MIB      writes a database of MIB MiB of 8 KiB pages
//   bench_census count FILE         counts FILE's 8 KiB pages, prints seconds

#include <fmt/core.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/census.hpp"
#include "platform/sequential_file.hpp"

namespace {

constexpr std::uint64_t k_page_size = 8192;

void put_long(std::vector<char>& page, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) page[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

int make(const std::string& path, std::uint64_t mib) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<char> page(k_page_size, '\x5A');
  // Mostly data, index and BLOB pages, as in a real file; the rest cycles
  // through the other known types.
  constexpr char k_types[] = {5, 5, 5, 5, 7, 7, 8, 8, 0, 3, 4, 6, 9, 10};
  // A database of on-disk structure 12 with its inventory pages in their
  // places, each marking about one page in eight free, so that the census
  // reads the inventory as it does on a real database.
  constexpr std::uint64_t k_bits_at = 28;
  constexpr std::uint64_t k_per_inventory = (k_page_size - k_bits_at) * 8;
  std::vector<char> header(k_page_size, '\0');
  header[0] = 1;
  put_long(header, 16, k_page_size | (0x800Cu << 16));
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  const std::uint64_t pages = (mib << 20) / k_page_size;
  for (std::uint64_t i = 1; i < pages; ++i) {
    const bool inventory = i == 1 || (i + 1) % k_per_inventory == 0;
    if (inventory) {
      std::vector<char> pip(k_page_size, '\0');
      pip[0] = 2;
      put_long(pip, 12, static_cast<std::uint32_t>(i));
      for (std::uint64_t byte = k_bits_at; byte < k_page_size; ++byte)
        pip[byte] = static_cast<char>(byte * 2654435761u >> 8 & 0x21);
      out.write(pip.data(), static_cast<std::streamsize>(pip.size()));
      continue;
    }
    page[0] = k_types[(i * 7919) % sizeof k_types];
    out.write(page.data(), static_cast<std::streamsize>(page.size()));
  }
  out.close();
  if (!out) {
    fmt::print(stderr, "could not write {}\n", path);
    return 1;
  }
  return 0;
}

int count(const std::string& path) {
  using kestrune::analysis::run_census;
  auto file = kestrune::platform::SequentialFile::open(path);
  if (!file) {
    fmt::print(stderr, "{}: {}\n", path, file.error());
    return 1;
  }
  std::vector<kestrune::platform::SequentialFile> files;
  files.push_back(std::move(*file));
  const auto start = std::chrono::steady_clock::now();
  const auto census = run_census(std::move(files), k_page_size, std::nullopt,
                                 [](std::string_view, std::optional<double>, std::string) {});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!census) {
    fmt::print(stderr, "{}\n", census.error());
    return 1;
  }
  std::uint64_t free = 0;
  for (const auto& row : census->rows)
    if (row.key == "free") free = row.pages;
  fmt::print("{:.4f} s  {} pages  {} rows  {} free\n", seconds, census->totalPages,
             census->rows.size(), free);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "make")
    return make(std::string(args[1]), std::strtoull(std::string(args[2]).c_str(), nullptr, 10));
  if (args.size() == 2 && args[0] == "count") return count(std::string(args[1]));
  fmt::print(stderr, "usage: bench_census make FILE MIB | bench_census count FILE\n");
  return 2;
}
