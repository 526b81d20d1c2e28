/*
 * Multiplies the physical page count by the page size: 4,000,000 pages of 4096 bytes give
 * 16,384,000,000 bytes.
 */
#include <unistd.h>

#include "platform/machine_memory.hpp"

namespace kestrune::platform {

std::optional<std::uint64_t> machine_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_bytes = ::sysconf(_SC_PAGE_SIZE);
  // sysconf gives -1 when it cannot tell; zero is refused as well.
  if (pages <= 0 || page_bytes <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_bytes);
}

}  // namespace kestrune::platform
