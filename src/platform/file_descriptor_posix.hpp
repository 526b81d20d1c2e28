#pragma once

// Shared by the POSIX files of this folder only.

#include <cstddef>
#include <expected>
#include <span>

namespace kestrune::platform {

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

  // Writes every byte, going on after interruptions and partial writes.
  // Fails with the error number.
  std::expected<void, int> write_all(std::span<const std::byte> bytes) const;

  // Closes now and fails with the error number: closing can report a
  // delayed write error, which a writer must not lose.
  std::expected<void, int> close();

 private:
  int m_fd;
};

}  // namespace kestrune::platform
