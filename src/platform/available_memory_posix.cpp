#include <charconv>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>

#include "platform/available_memory.hpp"

namespace kestrune::platform {

std::optional<std::uint64_t> available_memory() {
  // The kernel's own estimate, in KiB ("MemAvailable:   20612345 kB"); the
  // free memory alone would leave out the file cache that it gives back.
  constexpr std::string_view field = "MemAvailable:";
  std::ifstream in("/proc/meminfo");
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(field)) continue;
    const auto digits = line.find_first_not_of(' ', field.size());
    if (digits == std::string::npos) return std::nullopt;
    std::uint64_t kib = 0;
    const auto [end, error] = std::from_chars(line.data() + digits, line.data() + line.size(), kib);
    if (error != std::errc{} || std::string_view(end, line.data() + line.size()) != " kB" ||
        kib > std::numeric_limits<std::uint64_t>::max() / 1024)
      return std::nullopt;
    return kib * 1024;
  }
  return std::nullopt;
}

}  // namespace kestrune::platform
