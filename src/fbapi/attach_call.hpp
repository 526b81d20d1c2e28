#pragma once

#include <utility>

#include "platform/termination_signals.hpp"

namespace kestrune::fbapi {

// Makes one of the library's attach calls and then puts the process's own
// SIGINT and SIGTERM handling back: the library takes both for itself on its
// first attachment.
template <typename Call>
void attach_call(Call&& call) {
  std::forward<Call>(call)();
  platform::restore_termination_handling();
}

}  // namespace kestrune::fbapi
