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

}  // namespace

void remember_termination_handling() {
  sigaction(SIGINT, nullptr, &noted.interrupt);
  sigaction(SIGTERM, nullptr, &noted.terminate);
  noted_once.store(true, std::memory_order_release);
}

void restore_termination_handling() {
  if (!noted_once.load(std::memory_order_acquire)) return;
  sigaction(SIGINT, &noted.interrupt, nullptr);
  sigaction(SIGTERM, &noted.terminate, nullptr);
}

}  // namespace kestrune::platform
