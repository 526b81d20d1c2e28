#pragma once

#include "shell/app_config.hpp"

namespace kestrune::app {

// The window application as it is built: product, the window `main` and
// what its page may call.
shell::AppConfig kestrune_app_config();

}  // namespace kestrune::app
