#pragma once

#include "app/router_deps.hpp"

namespace kestrune::app {

// The router's dependencies as the program a user runs has them: the real
// analysis, its JSON forms, the client-library search and the process's own
// arguments. The window tests build their window from the same set.
RouterDeps program_router_deps();

}  // namespace kestrune::app
