#include "fbapi/engine_shutdown.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "fbapi/client_abi.hpp"

namespace kestrune::fbapi {

namespace {

std::mutex noted_mutex;
// Every client library noted here stays mapped for the life of the process
// (FbClient), so the addresses stay good.
std::vector<abi::fb_shutdown_fn> noted_shutdowns;

}  // namespace

void note_engine_shutdown(const platform::SharedLibrary& library) {
  const auto address = library.symbol("fb_shutdown");
  if (!address) return;
  const auto shutdown = reinterpret_cast<abi::fb_shutdown_fn>(*address);
  const std::scoped_lock lock(noted_mutex);
  if (std::ranges::find(noted_shutdowns, shutdown) == noted_shutdowns.end())
    noted_shutdowns.push_back(shutdown);
}

void shut_down_engines() {
  std::vector<abi::fb_shutdown_fn> shutdowns;
  {
    const std::scoped_lock lock(noted_mutex);
    shutdowns.swap(noted_shutdowns);
  }
  for (const auto shutdown : shutdowns) shutdown(0, abi::fb_shutrsn_app_stopped);
}

}  // namespace kestrune::fbapi
