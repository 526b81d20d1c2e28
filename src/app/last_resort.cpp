/*
 * Installs a terminate handler that prints one error line, naming either the active exception's
 * what() text or the memory shortage. It then ends the process with _Exit(1), which skips exit
 * handlers and static destructors.
 */
#include "app/last_resort.hpp"

#include <cstdlib>
#include <exception>
#include <new>
#include <string_view>

#include "app/selftest_args.hpp"
#include "platform/standard_stream.hpp"

namespace kestrune::app {
namespace {

[[noreturn]] void end_with_error_line() noexcept {
  std::string_view what;
  bool memory = false;
  // Looking at the exception rethrows the object that is already there.
  if (std::current_exception()) {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      memory = true;
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
  }
  if (memory) {
    write_memory_shortage_line();
  } else {
    // With no active exception, or one not derived from std::exception, the line is just "falha
    // inesperada" after the lead.
    const std::string_view pieces[] = {k_error_lead, "falha inesperada", what.empty() ? "" : ": ",
                                       what, "\n"};
    platform::write_pieces_to(platform::StandardStream::error, pieces);
  }
  std::_Exit(1);
}

}  // namespace

void end_uncaught_exceptions_with_error_line() { std::set_terminate(end_with_error_line); }

}  // namespace kestrune::app
