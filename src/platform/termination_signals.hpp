#pragma once

namespace kestrune::platform {

// SIGINT and SIGTERM end the process at once, as their default action does,
// through a handler of its own: a library that installs its handlers later
// keeps calling the ones it found, where it would drop the default. A signal
// the process was started with ignored stays ignored.
void end_process_on_termination_signals();

// Takes note of how the process now handles SIGINT and SIGTERM, as the
// handling to keep for the rest of its life.
void remember_termination_handling();

// Puts back the handling noted by remember_termination_handling, after a
// library replaced it with its own; does nothing when none was noted.
void restore_termination_handling();

}  // namespace kestrune::platform
