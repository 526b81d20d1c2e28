#include <fmt/format.h>

#include <cstring>

#include "platform/os_error.hpp"

namespace kestrune::platform {

std::string os_error_text(int code) {
  // The GNU form: returns either the buffer or a static text, never a shared
  // buffer another thread may be writing.
  char buffer[256];
  return ::strerror_r(code, buffer, sizeof buffer);
}

std::string os_error_text_with_code(int code) {
  return fmt::format("{} (os error {})", os_error_text(code), code);
}

}  // namespace kestrune::platform
