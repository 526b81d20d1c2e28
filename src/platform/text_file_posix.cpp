/*
 * Writes a whole file through a POSIX descriptor that new programs do not inherit (close-on-exec),
 * reporting any failure as the system's text with its error code.
 */
#include <fcntl.h>

#include <cerrno>
#include <span>

#include "platform/file_descriptor_posix.hpp"
#include "platform/os_error.hpp"
#include "platform/text_file.hpp"

namespace kestrune::platform {

std::expected<void, std::string> write_whole_file(const std::string& path, std::string_view bytes) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.is_open()) return std::unexpected(os_error_text_with_code(errno));
  auto written = file.write_all(std::as_bytes(std::span(bytes)));
  // Closing is checked too, so an error reported only at close still fails the call.
  if (written) written = file.close();
  if (!written) return std::unexpected(os_error_text_with_code(written.error()));
  return {};
}

}  // namespace kestrune::platform
