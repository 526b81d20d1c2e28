#pragma once

#include <span>

#include "shell/application.hpp"
#include "shell/exit_codes.hpp"

namespace kestrune::shell {

// Builds the context on a thread with an 8 MiB stack, then the application,
// and runs its loop until the window closes. Returns the process's exit code:
// the loop's, or 101 after writing why start-up failed to standard error.
int run_window_application(Builder builder, AppConfig config, std::span<const EmbeddedFile> pages,
                           std::span<const EmbeddedFile> icon_files);

}  // namespace kestrune::shell
