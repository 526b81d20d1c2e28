#include "app/process_lifecycle.hpp"

#include <string_view>

#include "app/analyze_command.hpp"
#include "app/last_resort.hpp"
#include "app/selftest.hpp"
#include "app/window_module.hpp"
#include "fbapi/engine_lifetime.hpp"
#include "platform/character_type.hpp"
#include "platform/exit_deadline.hpp"
#include "platform/process_start.hpp"
#include "platform/termination_signals.hpp"

namespace kestrune::app {

int run_process(std::span<char* const> args, std::span<const unsigned char> window_image) {
  // Asked first: attaching the closed streams hides that one was closed.
  const bool output_writable = platform::standard_output_writable();
  platform::attach_closed_standard_streams();
  end_uncaught_exceptions_with_error_line();
  platform::ignore_broken_pipes();
  platform::use_utf8_character_type();

  // Nothing is copied yet: the self-test copies its arguments where memory
  // that runs out ends it with its text.
  const bool selftest = !args.empty() && std::string_view(args.front()) == "--selftest";
  // A report with nowhere to go would be a run's work thrown away; the
  // window writes nothing there.
  if (selftest && !output_writable) return refuse_selftest_without_output();
  // Window: the shell's loop turns SIGINT and SIGTERM into a normal close and
  // takes note of that handling itself.
  if (selftest) {
    platform::end_process_on_termination_signals();
    platform::remember_termination_handling();
  }

  // Every call that starts the engine's work puts the noted handling back;
  // the engine's life is fbapi/engine_lifetime.hpp's.
  const int code = selftest ? run_selftest(args.subspan(1)) : run_window_module(window_image);

  // Window closed while a run goes on: an orderly end would tear the engine
  // down under it.
  if (analyses_running() > 0) platform::end_process_now(code);
  fbapi::shut_down_engines(code);
  return code;
}

}  // namespace kestrune::app
