#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/exit_deadline.hpp"

namespace kestrune::platform {
namespace {

volatile std::sig_atomic_t deadline_code = 0;
struct sigaction previous_alarm {};
bool alarm_was_blocked = false;

void end_at_deadline(int) { _exit(deadline_code); }

sigset_t alarm_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGALRM);
  return set;
}

}  // namespace

ExitDeadline::ExitDeadline(std::chrono::seconds limit, int code) {
  std::fflush(nullptr);
  deadline_code = code;
  // An alarm the parent left pending while it blocked the signal was never
  // ours to act on: ignoring the signal for a moment throws it away.
  struct sigaction ignoring {};
  ignoring.sa_handler = SIG_IGN;
  sigemptyset(&ignoring.sa_mask);
  sigaction(SIGALRM, &ignoring, &previous_alarm);
  struct sigaction ending {};
  ending.sa_handler = end_at_deadline;
  sigemptyset(&ending.sa_mask);
  sigaction(SIGALRM, &ending, nullptr);
  // The mask is inherited, so a parent that blocked the signal would switch
  // the deadline off. The alarm goes to whichever thread does not block it;
  // this one waits out the end inside the deadline's scope, and the handler
  // ends every thread from any of them.
  const sigset_t only_alarm = alarm_signal_set();
  sigset_t previous_mask;
  pthread_sigmask(SIG_UNBLOCK, &only_alarm, &previous_mask);
  alarm_was_blocked = sigismember(&previous_mask, SIGALRM) == 1;
  alarm(static_cast<unsigned>(limit.count()));
}

ExitDeadline::~ExitDeadline() {
  alarm(0);
  if (alarm_was_blocked) {
    const sigset_t only_alarm = alarm_signal_set();
    pthread_sigmask(SIG_BLOCK, &only_alarm, nullptr);
  }
  sigaction(SIGALRM, &previous_alarm, nullptr);
}

void end_process_now(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace kestrune::platform
