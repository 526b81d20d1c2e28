#include "platform/file_descriptor_posix.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kestrune::platform {

FileDescriptor::~FileDescriptor() {
  if (m_fd >= 0) ::close(m_fd);
}

std::expected<void, int> write_all(int fd, std::span<const std::byte> bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(errno);
      // Full: ready again once its reader has taken some. A reader that
      // went away shows as ready too, and the next write says so.
      pollfd writable{fd, POLLOUT, 0};
      if (::poll(&writable, 1, -1) < 0 && errno != EINTR) return std::unexpected(errno);
      continue;
    }
    // A write that takes nothing would be asked again forever.
    if (written == 0) return std::unexpected(EIO);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, int> FileDescriptor::close() {
  const int rc = ::close(m_fd);
  m_fd = -1;
  if (rc != 0) return std::unexpected(errno);
  return {};
}

}  // namespace kestrune::platform
