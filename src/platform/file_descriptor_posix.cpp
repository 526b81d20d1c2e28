#include "platform/file_descriptor_posix.hpp"

#include <unistd.h>

#include <cerrno>

namespace kestrune::platform {

FileDescriptor::~FileDescriptor() {
  if (m_fd >= 0) ::close(m_fd);
}

std::expected<void, int> FileDescriptor::write_all(std::span<const std::byte> bytes) const {
  while (!bytes.empty()) {
    const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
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
