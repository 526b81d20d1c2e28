/*
 * Dispatches a shell command call by name to the command functions, passing each only the parts of
 * RouterDeps it needs. analyze gets the whole call; the others answer through the call's
 * responder.
 */
#include "app/router.hpp"

#include <utility>

#include "app/analyze_command.hpp"
#include "app/small_commands.hpp"

namespace kestrune::app {

bool invoke_router(const RouterDeps& deps, shell::CommandCall call) {
  // Exact, case-sensitive names only; anything else is the shell's to refuse.
  const std::string_view name = call.name;
  if (name == "analyze") {
    // The call, responder included, is moved whole so that analyze can answer it later.
    start_analyze(deps, std::move(call));
  } else if (name == "save_text") {
    save_text(call.args, *call.responder);
  } else if (name == "startup_db") {
    startup_db(deps.program_arguments(), *call.responder);
  } else if (name == "cancel_analysis") {
    cancel_analysis(*call.responder);
  } else if (name == "default_fbclient") {
    default_fbclient(deps.fbclient_candidates(), *call.responder);
  } else {
    return false;
  }
  return true;
}

}  // namespace kestrune::app
