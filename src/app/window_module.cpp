#include "app/window_module.hpp"

#include <fmt/format.h>

#include <string>

#include "platform/library_image.hpp"
#include "shell/exit_codes.hpp"

namespace kestrune::app {
namespace {

int startup_failure(const std::string& why) {
  fmt::print(stderr, "erro ao iniciar o aplicativo: {}: {}\n", k_window_module_name, why);
  return shell::k_startup_failure_exit;
}

}  // namespace

int run_window_module(std::span<const unsigned char> image) {
  auto module = platform::open_library_image(k_window_module_name, image);
  if (!module) return startup_failure(module.error());
  auto entry = module->symbol(k_window_entry_name);
  if (!entry) return startup_failure(entry.error());
  // GTK, which comes with the module, cannot be unloaded, and its handlers
  // at exit may still call into the module.
  module->keep_resident();
  return reinterpret_cast<WindowEntry>(*entry)();
}

}  // namespace kestrune::app
