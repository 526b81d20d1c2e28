#include "fbapi/engine_lifetime.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <utility>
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
// Guarded by held_mutex. Kept without allocating, so that noting a thread
// never fails once the call that started it has been made.
platform::ThreadIds noted_threads;

// The engine's shutdown is asked to end within this; it does not always
// keep to it.
constexpr unsigned k_engine_shutdown_ms = 3000;
constexpr std::chrono::seconds k_thread_end_limit{5};
// Past this, the process ends without the engines: time for both of the above.
constexpr std::chrono::seconds k_end_limit{10};

// Every client library held here stays mapped for the life of the process
// (FbClient), so the addresses stay good. Guarded by held_mutex; made by the
// first hold, where failing to make it still leaves no engine loaded, and
// never destroyed: the engines are ended by shut_down_engines, never by the
// end of the program's statics.
std::vector<HeldEngine>* held_engines = nullptr;

platform::ThreadIds note_threads_started_since(const platform::ThreadIds& before) noexcept {
  platform::ThreadIds started = platform::threads_named_like_this_one();
  started.remove_if([&](int id) { return before.contains(id); });
  // A thread that went unseen, before or now, may be one the call started.
  if (before.lost_some()) started.lose_some();
  const std::scoped_lock lock(held_mutex);
  // Ended ones go, so a window open for days keeps a short list.
  noted_threads.remove_if([](int id) { return !platform::thread_runs(id); });
  for (const int id : started.ids()) noted_threads.add(id);
  if (started.lost_some()) noted_threads.lose_some();
  return started;
}

}  // namespace

void hold_engine(const platform::SharedLibrary& library) {
  const auto address = library.symbol("fb_shutdown");
  if (!address) return;
  const auto shutdown = reinterpret_cast<abi::fb_shutdown_fn>(*address);
  const std::scoped_lock lock(held_mutex);
  if (held_engines == nullptr) held_engines = new std::vector<HeldEngine>;
  auto& engines = *held_engines;
  if (std::ranges::find(engines, shutdown, &HeldEngine::shutdown) != engines.end()) return;
  // Taking the providers loads the engine; from then on it must be ended in
  // order, so its place is made before and nothing after can fail.
  engines.reserve(engines.size() + 1);
  engines.push_back({shutdown, HeldProviders::take(library)});
}

void end_engines_first_at_exit() noexcept {
  const std::scoped_lock lock(held_mutex);
  // Registered again only when libraries were loaded since the last time.
  static std::size_t libraries_then = 0;
  const std::size_t libraries_now = platform::loaded_library_count();
  if (held_engines == nullptr || held_engines->empty() || libraries_now == libraries_then) return;
  libraries_then = libraries_now;
  // The code exit() was given cannot be read here: an end that does not come
  // counts as a failure.
  std::atexit([] { shut_down_engines(EXIT_FAILURE); });
}

platform::ThreadIds engine_call(EngineWork work, const std::function<void()>& call) {
  const bool leaves_service_thread = work == EngineWork::service;
  const platform::ThreadIds before =
      leaves_service_thread ? platform::threads_named_like_this_one() : platform::ThreadIds{};
  call();
  platform::restore_termination_handling();
  if (!leaves_service_thread) return {};
  return note_threads_started_since(before);
}

void shut_down_engines(int exit_code) noexcept {
  std::vector<HeldEngine> engines;
  platform::ThreadIds threads;
  {
    const std::scoped_lock lock(held_mutex);
    if (held_engines != nullptr) engines.swap(*held_engines);
    threads = std::exchange(noted_threads, platform::ThreadIds{});
  }
  if (engines.empty() && threads.empty() && !threads.lost_some()) return;
  // An engine that could not start the threads it ends with waits for them
  // for ever, whatever time it was given.
  const platform::ExitDeadline deadline(k_end_limit, exit_code);
  bool all_ended = true;
  for (HeldEngine& engine : engines) {
    engine.providers = HeldProviders();
    all_ended =
        engine.shutdown(k_engine_shutdown_ms, abi::fb_shutrsn_app_stopped) == 0 && all_ended;
  }
  platform::wait_for_threads_to_end(threads.ids(), k_thread_end_limit);
  // The library's own exit handlers would end, and wait for, what is left;
  // and a thread that was not seen may still touch the engine on the way out.
  if (!all_ended || threads.lost_some()) platform::end_process_now(exit_code);
}

}  // namespace kestrune::fbapi
