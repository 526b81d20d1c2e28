#pragma once

#include <span>

namespace kestrune::app {

// The whole life of the process, from its first instruction to its exit code,
// on either road: the self-test ("--selftest" first among `args`, the program
// arguments without the program's path, as main gets them) or the window,
// from the module in `window_image` (app/window_module.hpp).
int run_process(std::span<char* const> args, std::span<const unsigned char> window_image);

}  // namespace kestrune::app
