#pragma once

#include <expected>
#include <span>
#include <string_view>

namespace kestrune::platform {

enum class StandardStream { output, error };

// Writes all of `bytes` to the stream, waiting while it cannot take more,
// also when whoever started the process left it in non-blocking mode (a pipe
// of some process managers). Allocates nothing, so it can tell of memory
// running out. Fails with the error number.
std::expected<void, int> write_to(StandardStream stream, std::string_view bytes) noexcept;

// Writes `pieces` one after the other as write_to does; what cannot be
// written is lost. For the last line of a process that may have no memory
// left to build it whole.
void write_pieces_to(StandardStream stream, std::span<const std::string_view> pieces) noexcept;

}  // namespace kestrune::platform
