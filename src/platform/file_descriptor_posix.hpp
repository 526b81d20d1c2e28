#pragma once

// Shared by the POSIX files of this folder only.

#include <cstddef>
#include <expected>
#include <span>

namespace kestrune::platform {

// Writes every byte to `fd`, going on after interruptions and partial writes,
// and waiting while a descriptor left in non-blocking mode is full, as a
// blocking one would. Allocates nothing. Fails with the error number.
std::expected<void, int> write_all(int fd, std::span<const std::byte> bytes) noexcept;

// Owns an open descriptor (or none when negative) and closes it on every
// path. Neither copied nor moved, so exactly one close is ever made.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  bool is_open() const { return m_fd >= 0; }
  int get() const { return m_fd; }

  // Writes every byte (platform::write_all). Fails with the error number.
  std::expected<void, int> write_all(std::span<const std::byte> bytes) const {
    return platform::write_all(m_fd, bytes);
  }

  // Closes now and fails with the error number: closing can report a
  // delayed write error, which a writer must not lose.
  std::expected<void, int> close();

 private:
  int m_fd;
};

}  // namespace kestrune::platform
