#pragma once

namespace kestrune::shell {

// The exit code of a window that could not start.
inline constexpr int k_startup_failure_exit = 101;

}  // namespace kestrune::shell
