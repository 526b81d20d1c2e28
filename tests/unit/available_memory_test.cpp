#include "platform/available_memory.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>

namespace kestrune::platform {
namespace {

// The system states its available memory in KiB: in bytes it is more than
// the machine's memory counted in KiB, and never more than the machine has.
TEST(AvailableMemory, InBytesAndWithinTheMachinesMemory) {
  const auto available = available_memory();
  ASSERT_TRUE(available.has_value());
  const auto total = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) *
                     static_cast<std::uint64_t>(::sysconf(_SC_PAGE_SIZE));
  EXPECT_GT(*available, total / 1024);
  EXPECT_LE(*available, total);
}

}  // namespace
}  // namespace kestrune::platform
