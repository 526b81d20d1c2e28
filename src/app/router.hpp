#pragma once

#include "app/router_deps.hpp"
#include "shell/bridge_types.hpp"

namespace kestrune::app {

// Handles the page's five commands and answers their calls (analyze later, from
// its worker). Returns false, leaving the call unanswered, for any other name.
bool invoke_router(const RouterDeps& deps, shell::CommandCall call);

}  // namespace kestrune::app
