#pragma once

#include <cstdint>
#include <optional>

namespace kestrune::platform {

// The physical memory of this machine in bytes; none when the system will not say.
std::optional<std::uint64_t> machine_memory();

}  // namespace kestrune::platform
