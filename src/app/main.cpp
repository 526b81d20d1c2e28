#include <span>
#include <string>
#include <vector>

#include "app/selftest.hpp"
#include "app/window_module.hpp"
#include "fbapi/engine_lifetime.hpp"
#include "platform/character_type.hpp"
#include "platform/process_start.hpp"
#include "platform/termination_signals.hpp"

namespace {

using namespace kestrune;

int run_selftest(std::span<const std::string> args_after_flag) {
  platform::end_process_on_termination_signals();
  platform::remember_termination_handling();
  const int code = app::run_selftest(args_after_flag);
  fbapi::shut_down_engines();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  platform::attach_closed_standard_streams();
  platform::ignore_broken_pipes();
  platform::use_utf8_character_type();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args.front() == "--selftest")
    return run_selftest(std::span(args).subspan(1));
  return app::run_window_module(generated::window_module_image());
}
