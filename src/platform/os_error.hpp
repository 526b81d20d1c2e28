#pragma once

#include <string>

namespace kestrune::platform {

// The system's text for an error number; safe on any thread (the analysis
// runs on a worker while the window thread may fail too).
std::string os_error_text(int code);

// "{the system's text} (os error {code})".
std::string os_error_text_with_code(int code);

}  // namespace kestrune::platform
