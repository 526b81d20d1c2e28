/*
 * Wraps a read-only descriptor in a move-only owner that closes it once. open refuses folders and
 * asks for sequential read-ahead. read retries when a signal interrupts it, and fill loops read
 * until the span is full or the file ends. fill_at does the same with pread at explicit offsets,
 * leaving the shared file position untouched. read_at trims a vector to what fill_at read, and
 * file_length asks stat without opening.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/os_error.hpp"
#include "platform/sequential_file.hpp"

namespace kestrune::platform {

std::expected<SequentialFile, std::string> SequentialFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  // Built before the checks so its destructor closes fd on either early return below.
  SequentialFile file(fd);
  // Opening a folder for reading succeeds here, but reading it cannot: refuse
  // it at the open so the caller reports it as an unusable path.
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(os_error_text(errno));
  // EISDIR yields the system's own text for a folder.
  if (S_ISDIR(info.st_mode)) return std::unexpected(os_error_text(EISDIR));
  // Only a hint for read-ahead; reading works the same when it is refused.
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return file;
}

SequentialFile::SequentialFile(SequentialFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)) {}

SequentialFile& SequentialFile::operator=(SequentialFile&& other) noexcept {
  if (this != &other) {
    // The old descriptor is closed before the takeover; the moved-from object is left at -1, so it
    // closes nothing later.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

SequentialFile::~SequentialFile() {
  if (m_fd >= 0) ::close(m_fd);
}

std::expected<std::size_t, std::string> SequentialFile::read(std::span<std::byte> into) {
  for (;;) {
    const ssize_t got = ::read(m_fd, into.data(), into.size());
    // Zero means end of file and is passed on as is.
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(os_error_text(errno));
  }
}

std::expected<std::size_t, std::string> SequentialFile::fill(std::span<std::byte> into) {
  std::size_t filled = 0;
  while (filled < into.size()) {
    // Each round asks only for the unfilled tail: a 100-byte span with 60 bytes read asks for 40
    // next.
    const auto got = read(into.subspan(filled));
    if (!got) return std::unexpected(got.error());
    // The file's end stops the loop early: a 30-byte file read into a 100-byte span returns 30.
    if (*got == 0) break;
    filled += *got;
  }
  return filled;
}

std::expected<std::size_t, std::string> SequentialFile::fill_at(std::uint64_t offset,
                                                                std::span<std::byte> into) {
  std::size_t filled = 0;
  while (filled < into.size()) {
    const ssize_t got = ::pread(m_fd, into.data() + filled, into.size() - filled,
                                static_cast<off_t>(offset + filled));
    if (got == 0) break;
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (errno != EINTR) {
      return std::unexpected(os_error_text(errno));
    }
  }
  return filled;
}

std::optional<std::vector<std::byte>> read_at(SequentialFile& file, std::uint64_t offset,
                                              std::size_t size) {
  // The vector is zero-filled to size, then cut to what was read: 100 bytes asked at offset 90 of
  // a 120-byte file give 30.
  std::vector<std::byte> bytes(size);
  const auto filled = file.fill_at(offset, bytes);
  if (!filled) return std::nullopt;
  bytes.resize(*filled);
  return bytes;
}

std::optional<std::uint64_t> file_length(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  // stat follows links, so this is the length of the file a link points at.
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace kestrune::platform
