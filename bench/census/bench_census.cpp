// The page census alone, for comparing its throughput with a plain read of
// the same file.
//
//   bench_census make FILE MIB      writes MIB MiB of 8 KiB pages of valid types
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

int make(const std::string& path, std::uint64_t mib) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<char> page(k_page_size, '\x5A');
  // Mostly data, index and BLOB pages, as in a real file; the rest cycles
  // through the other known types.
  constexpr char k_types[] = {5, 5, 5, 5, 7, 7, 8, 8, 0, 1, 2, 3, 4, 6, 9, 10};
  const std::uint64_t pages = (mib << 20) / k_page_size;
  for (std::uint64_t i = 0; i < pages; ++i) {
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
  fmt::print("{:.4f} s  {} pages  {} rows\n", seconds, census->totalPages, census->rows.size());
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
