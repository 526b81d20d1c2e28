/*
 * Picks the descriptor for the stream and hands the bytes to write_all; write_pieces_to stops at
 * the first piece that fails, so later pieces are not tried.
 */
#include <unistd.h>

#include <span>

#include "platform/file_descriptor_posix.hpp"
#include "platform/standard_stream.hpp"

namespace kestrune::platform {

std::expected<void, int> write_to(StandardStream stream, std::string_view bytes) noexcept {
  // Any value other than output selects standard error.
  const int fd = stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO;
  return write_all(fd, std::as_bytes(std::span(bytes)));
}

void write_pieces_to(StandardStream stream, std::span<const std::string_view> pieces) noexcept {
  for (const std::string_view piece : pieces)
    if (!write_to(stream, piece)) return;
}

}  // namespace kestrune::platform
