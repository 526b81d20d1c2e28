#pragma once

#include <chrono>

namespace kestrune::platform {

// While it lives, the process ends with `code` once `limit` has passed,
// whatever its threads are doing then: for a step that may never come back
// and that no thread of ours can interrupt. Needs no thread of its own, so it
// holds when the system has none left to give, and holds whatever signals
// the process was started with blocked. Flushes the standard streams when
// armed, since an end this way writes nothing more. One at a time.
class ExitDeadline {
 public:
  ExitDeadline(std::chrono::seconds limit, int code);
  ExitDeadline(const ExitDeadline&) = delete;
  ExitDeadline& operator=(const ExitDeadline&) = delete;
  ~ExitDeadline();
};

// Ends the process at once with `code` after flushing the standard streams,
// without exit handlers or destructors: for an end that must not wait for
// what still runs.
[[noreturn]] void end_process_now(int code);

}  // namespace kestrune::platform
