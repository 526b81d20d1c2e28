#pragma once

#include <expected>
#include <string_view>

namespace kestrune::platform {

enum class StandardStream { output, error };

// Writes all of `bytes` to the stream, waiting while it cannot take more,
// also when whoever started the process left it in non-blocking mode (a pipe
// of some process managers). Allocates nothing, so it can tell of memory
// running out. Fails with the error number.
std::expected<void, int> write_to(StandardStream stream, std::string_view bytes);

}  // namespace kestrune::platform
