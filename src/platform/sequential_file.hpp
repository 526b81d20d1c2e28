#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrune::platform {

// A file opened for reading from start to end, in large blocks, or at given
// offsets. Other
// processes may keep reading, writing and deleting it meanwhile: the database
// server usually has it open. Closed when the owner goes away.
class SequentialFile {
 public:
  // Fails with the system's text for the error alone (no path); a folder
  // fails as well, since it has no bytes to read.
  static std::expected<SequentialFile, std::string> open(const std::string& path);

  SequentialFile(SequentialFile&& other) noexcept;
  SequentialFile& operator=(SequentialFile&& other) noexcept;
  SequentialFile(const SequentialFile&) = delete;
  SequentialFile& operator=(const SequentialFile&) = delete;
  ~SequentialFile();

  // Reads up to `into.size()` bytes at the current position; 0 means end of
  // file. Fails with the system's text for the error alone.
  std::expected<std::size_t, std::string> read(std::span<std::byte> into);

  // Reads until `into` is full or the file ends; returns the bytes filled.
  std::expected<std::size_t, std::string> fill(std::span<std::byte> into);

  // The same from byte `offset`, leaving the current position where it is.
  std::expected<std::size_t, std::string> fill_at(std::uint64_t offset, std::span<std::byte> into);

 private:
  explicit SequentialFile(int fd) : m_fd(fd) {}
  int m_fd = -1;
};

// Up to `size` bytes of `file` from byte `offset`: fewer where the file ends,
// none when it cannot be read.
std::optional<std::vector<std::byte>> read_at(SequentialFile& file, std::uint64_t offset,
                                              std::size_t size);

// Length in bytes from the file's metadata; none when the metadata cannot be
// read (missing file, no permission on a folder on the way, ...).
std::optional<std::uint64_t> file_length(const std::string& path);

}  // namespace kestrune::platform
