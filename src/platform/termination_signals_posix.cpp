/*
 * Installs a handler for SIGINT and SIGTERM that restores the default action and raises the signal
 * again. It can also note the handling of both signals and put it back. noted is written by
 * remember_termination_handling and read by restore_termination_handling, and the atomic flag, set
 * after both records, tells restore whether anything was noted.
 */
#include <atomic>
#include <csignal>

#include "platform/termination_signals.hpp"

namespace kestrune::platform {

namespace {

struct Noted {
  struct sigaction interrupt {};
  struct sigaction terminate {};
};

Noted noted;
std::atomic<bool> noted_once{false};

void end_by_default_action(int signal_number) {
  // Reset first, so the raised signal takes the default ending action instead of returning here.
  std::signal(signal_number, SIG_DFL);
  // Blocked while its handler runs, so it ends the process right after.
  std::raise(signal_number);
}

void end_on(int signal_number) {
  struct sigaction current {};
  sigaction(signal_number, nullptr, &current);
  if (current.sa_handler == SIG_IGN) return;
  struct sigaction ending {};
  ending.sa_handler = end_by_default_action;
  sigemptyset(&ending.sa_mask);
  sigaction(signal_number, &ending, nullptr);
}

}  // namespace

void end_process_on_termination_signals() {
  end_on(SIGINT);
  end_on(SIGTERM);
}

void remember_termination_handling() {
  sigaction(SIGINT, nullptr, &noted.interrupt);
  sigaction(SIGTERM, nullptr, &noted.terminate);
  // The release pairs with the acquire in restore, so a reader that sees true also sees both
  // records.
  noted_once.store(true, std::memory_order_release);
}

void restore_termination_handling() {
  if (!noted_once.load(std::memory_order_acquire)) return;
  sigaction(SIGINT, &noted.interrupt, nullptr);
  sigaction(SIGTERM, &noted.terminate, nullptr);
}

}  // namespace kestrune::platform
