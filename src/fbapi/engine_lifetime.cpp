#include "fbapi/engine_lifetime.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "fbapi/client_abi.hpp"
#include "fbapi/held_providers.hpp"
#include "platform/exit_deadline.hpp"
#include "platform/own_threads.hpp"
#include "platform/termination_signals.hpp"

namespace kestrune::fbapi {

namespace {

struct HeldEngine {
  abi::fb_shutdown_fn shutdown;
  HeldProviders providers;
};

std::mutex held_mutex;
// Guarded by held_mutex, and like the engines never destroyed.
std::vector<int>& noted_threads() {
  static auto* threads = new std::vector<int>;
  return *threads;
}

// The engine's shutdown is asked to end within this; it does not always
// keep to it.
constexpr unsigned k_engine_shutdown_ms = 3000;
constexpr std::chrono::seconds k_thread_end_limit{5};
// Past this, the process ends without the engines: time for both of the above.
constexpr std::chrono::seconds k_end_limit{10};

// Every client library held here stays mapped for the life of the process
// (FbClient), so the addresses stay good. Never destroyed: the engines are
// ended by shut_down_engines, never by the end of the program's statics.
std::vector<HeldEngine>& held_engines() {
  static auto* engines = new std::vector<HeldEngine>;
  return *engines;
}

void note_threads_started_since(const std::vector<int>& before) {
  std::vector<int> started = platform::threads_named_like_this_one();
  std::erase_if(started, [&](int id) { return std::ranges::find(before, id) != before.end(); });
  if (started.empty()) return;
  const std::scoped_lock lock(held_mutex);
  auto& threads = noted_threads();
  // Ended ones go, so a window open for days keeps a short list.
  std::erase_if(threads, [](int id) { return !platform::thread_runs(id); });
  threads.insert(threads.end(), started.begin(), started.end());
}

}  // namespace

void hold_engine(const platform::SharedLibrary& library) {
  const auto address = library.symbol("fb_shutdown");
  if (!address) return;
  const auto shutdown = reinterpret_cast<abi::fb_shutdown_fn>(*address);
  const std::scoped_lock lock(held_mutex);
  auto& engines = held_engines();
  if (std::ranges::find(engines, shutdown, &HeldEngine::shutdown) != engines.end()) return;
  engines.push_back({shutdown, HeldProviders::take(library)});
}

void end_engines_first_at_exit() {
  const std::scoped_lock lock(held_mutex);
  // Registered again only when libraries were loaded since the last time.
  static std::size_t libraries_then = 0;
  const std::size_t libraries_now = platform::loaded_library_count();
  if (held_engines().empty() || libraries_now == libraries_then) return;
  libraries_then = libraries_now;
  // The code exit() was given cannot be read here: an end that does not come
  // counts as a failure.
  std::atexit([] { shut_down_engines(EXIT_FAILURE); });
}

void engine_call(EngineWork work, const std::function<void()>& call) {
  const bool leaves_service_thread = work == EngineWork::service;
  const std::vector<int> before =
      leaves_service_thread ? platform::threads_named_like_this_one() : std::vector<int>{};
  call();
  platform::restore_termination_handling();
  if (leaves_service_thread) note_threads_started_since(before);
}

void shut_down_engines(int exit_code) {
  std::vector<HeldEngine> engines;
  std::vector<int> threads;
  {
    const std::scoped_lock lock(held_mutex);
    engines.swap(held_engines());
    threads.swap(noted_threads());
  }
  if (engines.empty() && threads.empty()) return;
  // An engine that could not start the threads it ends with waits for them
  // for ever, whatever time it was given.
  const platform::ExitDeadline deadline(k_end_limit, exit_code);
  bool all_ended = true;
  for (HeldEngine& engine : engines) {
    engine.providers = HeldProviders();
    all_ended =
        engine.shutdown(k_engine_shutdown_ms, abi::fb_shutrsn_app_stopped) == 0 && all_ended;
  }
  platform::wait_for_threads_to_end(threads, k_thread_end_limit);
  // The library's own exit handlers would end, and wait for, what is left.
  if (!all_ended) platform::end_process_now(exit_code);
}

}  // namespace kestrune::fbapi
