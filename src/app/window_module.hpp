#pragma once

#include <span>

namespace kestrune::app {

// The window and everything it needs (GTK, WebKitGTK and their many
// libraries) live in a module of their own that only the window road loads,
// so the self-test never pays for loading them (figures in the README's
// benchmarks). The module travels inside the executable, so the program
// stays one file.
inline constexpr const char* k_window_module_name = "kestrune_window";
// The module's one exported function: runs the window application and
// returns the process's exit code.
inline constexpr const char* k_window_entry_name = "kestrune_run_window";
using WindowEntry = int (*)();

// Loads the module from its image and runs the window. When it cannot,
// writes why to standard error and returns the start-up failure code, 101.
int run_window_module(std::span<const unsigned char> image);

}  // namespace kestrune::app

namespace kestrune::generated {

// The window module's file, embedded into the program by the build.
std::span<const unsigned char> window_module_image();

}  // namespace kestrune::generated
