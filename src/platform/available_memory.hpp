#pragma once

#include <cstdint>
#include <optional>

namespace kestrune::platform {

// The memory, in bytes, that processes can still be given without the system
// swapping: the free memory and what it can take back at once (the file
// cache, reclaimable buffers). None when the system will not say.
std::optional<std::uint64_t> available_memory();

}  // namespace kestrune::platform
