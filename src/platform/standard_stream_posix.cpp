#include <unistd.h>

#include <span>

#include "platform/file_descriptor_posix.hpp"
#include "platform/standard_stream.hpp"

namespace kestrune::platform {

std::expected<void, int> write_to(StandardStream stream, std::string_view bytes) {
  const int fd = stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO;
  return write_all(fd, std::as_bytes(std::span(bytes)));
}

}  // namespace kestrune::platform
