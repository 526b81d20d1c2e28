/*
 * Copies a library image into an anonymous memory file and loads it through that file's
 * /proc/self/fd path. SharedLibrary::open therefore sees a path with a "/" and runs its
 * whole-library check on the copy.
 */
#include <fmt/format.h>
#include <sys/mman.h>

#include <cerrno>

#include "platform/file_descriptor_posix.hpp"
#include "platform/library_image.hpp"
#include "platform/os_error.hpp"

namespace kestrune::platform {

std::expected<SharedLibrary, std::string> open_library_image(const char* name,
                                                             std::span<const unsigned char> image) {
  // Closed on every path; the loader keeps its own mapping.
  const FileDescriptor file(::memfd_create(name, MFD_CLOEXEC));
  if (!file.is_open()) return std::unexpected("memfd_create: " + os_error_text(errno));
  if (auto written = file.write_all(std::as_bytes(image)); !written) {
    return std::unexpected("write: " + os_error_text(written.error()));
  }
  // The descriptor is still open while dlopen reads this path; it is closed only after the call
  // returns.
  return SharedLibrary::open(fmt::format("/proc/self/fd/{}", file.get()));
}

}  // namespace kestrune::platform
