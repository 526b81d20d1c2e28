#include "app/window_module.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "build_settings.hpp"
#include "platform/process.hpp"
#include "platform/shared_library.hpp"
#include "shell/exit_codes.hpp"

namespace kestrune::app {
namespace {

std::vector<std::string> module_candidates(const std::string& file_name) {
  const auto executable = platform::executable_path();
  if (!executable) return {};
  const std::filesystem::path folder = std::filesystem::path(*executable).parent_path();
  return {(folder / file_name).string(),
          (folder / build::k_window_module_dir_from_bin / file_name).string()};
}

}  // namespace

int run_window_module() {
  const std::string file_name = platform::module_file_name(k_window_module_stem);
  std::vector<std::string> failures;
  for (const std::string& candidate : module_candidates(file_name)) {
    std::error_code absent;
    if (!std::filesystem::exists(candidate, absent)) continue;
    auto module = platform::SharedLibrary::open(candidate);
    if (!module) {
      failures.push_back(fmt::format("{}: {}", candidate, module.error()));
      continue;
    }
    auto entry = module->symbol(k_window_entry_name);
    if (!entry) {
      failures.push_back(fmt::format("{}: {}", candidate, entry.error()));
      continue;
    }
    // Never unloaded: GTK, which comes with the module, cannot be, and its
    // handlers at exit may still call into the module. The system takes it
    // back when the process ends.
    new platform::SharedLibrary(std::move(*module));
    return reinterpret_cast<WindowEntry>(*entry)();
  }
  if (failures.empty()) failures.push_back(fmt::format("{} não encontrado", file_name));
  for (const std::string& failure : failures)
    fmt::print(stderr, "erro ao iniciar o aplicativo: {}\n", failure);
  return shell::k_startup_failure_exit;
}

}  // namespace kestrune::app
