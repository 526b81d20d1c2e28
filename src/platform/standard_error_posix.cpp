/*
 * Writes each piece with raw write calls, going on with the rest after a partial write and
 * retrying after EINTR. It gives up on the first other failure or a zero-byte write.
 */
#include <unistd.h>

#include <cerrno>

#include "platform/standard_error.hpp"

namespace kestrune::platform {

void write_to_standard_error(std::span<const std::string_view> pieces) noexcept {
  for (std::string_view piece : pieces) {
    while (!piece.empty()) {
      const ssize_t written = ::write(STDERR_FILENO, piece.data(), piece.size());
      if (written < 0 && errno == EINTR) continue;
      // A zero result counts as failure, so the loop cannot spin without progress.
      if (written <= 0) return;
      piece.remove_prefix(static_cast<std::size_t>(written));
    }
  }
}

}  // namespace kestrune::platform
