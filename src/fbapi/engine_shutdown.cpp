#include "fbapi/engine_shutdown.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "fbapi/client_abi.hpp"
#include "platform/own_threads.hpp"

namespace kestrune::fbapi {

namespace {

std::mutex noted_mutex;
// Every client library noted here stays mapped for the life of the process
// (FbClient), so the addresses stay good.
std::vector<abi::fb_shutdown_fn> noted_shutdowns;
std::vector<int> noted_threads;

constexpr std::chrono::seconds k_thread_end_limit{5};

}  // namespace

void note_engine_shutdown(const platform::SharedLibrary& library) {
  const auto address = library.symbol("fb_shutdown");
  if (!address) return;
  const auto shutdown = reinterpret_cast<abi::fb_shutdown_fn>(*address);
  const std::scoped_lock lock(noted_mutex);
  if (std::ranges::find(noted_shutdowns, shutdown) == noted_shutdowns.end())
    noted_shutdowns.push_back(shutdown);
}

ThreadsBefore threads_before_engine_call() { return platform::threads_named_like_this_one(); }

void note_engine_threads(const ThreadsBefore& before) {
  std::vector<int> started = platform::threads_named_like_this_one();
  std::erase_if(started, [&](int id) { return std::ranges::find(before, id) != before.end(); });
  if (started.empty()) return;
  const std::scoped_lock lock(noted_mutex);
  // Ended ones go, so a window open for days keeps a short list.
  std::erase_if(noted_threads, [](int id) { return !platform::thread_runs(id); });
  noted_threads.insert(noted_threads.end(), started.begin(), started.end());
}

void shut_down_engines() {
  std::vector<abi::fb_shutdown_fn> shutdowns;
  std::vector<int> threads;
  {
    const std::scoped_lock lock(noted_mutex);
    shutdowns.swap(noted_shutdowns);
    threads.swap(noted_threads);
  }
  for (const auto shutdown : shutdowns) shutdown(0, abi::fb_shutrsn_app_stopped);
  platform::wait_for_threads_to_end(threads, k_thread_end_limit);
}

}  // namespace kestrune::fbapi
