#pragma once

namespace kestrune::platform {

// Takes note of how the process now handles SIGINT and SIGTERM, as the
// handling to keep for the rest of its life.
void remember_termination_handling();

// Puts back the handling noted by remember_termination_handling, after a
// library replaced it with its own; does nothing when none was noted.
void restore_termination_handling();

}  // namespace kestrune::platform
