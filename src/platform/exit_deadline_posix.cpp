#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/exit_deadline.hpp"

namespace kestrune::platform {
namespace {

volatile std::sig_atomic_t deadline_code = 0;
struct sigaction previous_alarm {};

void end_at_deadline(int) { _exit(deadline_code); }

}  // namespace

ExitDeadline::ExitDeadline(std::chrono::seconds limit, int code) {
  std::fflush(nullptr);
  deadline_code = code;
  struct sigaction ending {};
  ending.sa_handler = end_at_deadline;
  sigemptyset(&ending.sa_mask);
  sigaction(SIGALRM, &ending, &previous_alarm);
  alarm(static_cast<unsigned>(limit.count()));
}

ExitDeadline::~ExitDeadline() {
  alarm(0);
  sigaction(SIGALRM, &previous_alarm, nullptr);
}

void end_process_now(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace kestrune::platform
