#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/library_image.hpp"

namespace kestrune::platform {
namespace {

// Closes the descriptor on every path; the loader keeps its own mapping.
struct MemoryFile {
  int fd;
  ~MemoryFile() {
    if (fd >= 0) ::close(fd);
  }
};

std::string system_error(const char* call) {
  return fmt::format("{}: {}", call, std::strerror(errno));
}

}  // namespace

std::expected<SharedLibrary, std::string> open_library_image(const char* name,
                                                             std::span<const unsigned char> image) {
  const MemoryFile file{::memfd_create(name, MFD_CLOEXEC)};
  if (file.fd < 0) return std::unexpected(system_error("memfd_create"));
  while (!image.empty()) {
    const ssize_t written = ::write(file.fd, image.data(), image.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return std::unexpected(system_error("write"));
    image = image.subspan(static_cast<std::size_t>(written));
  }
  return SharedLibrary::open(fmt::format("/proc/self/fd/{}", file.fd));
}

}  // namespace kestrune::platform
