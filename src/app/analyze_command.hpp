#pragma once

#include "app/router_deps.hpp"
#include "shell/bridge_types.hpp"

namespace kestrune::app {

// Reads `params` from the call and starts the run on a thread of its own; the
// call is answered from that thread when the run ends. Never waits for the run.
void start_analyze(const RouterDeps& deps, shell::CommandCall call);

// Asks the running analysis, if any, to stop, as the page's cancel_analysis
// does. For the window module, whose own copy of the flag would reach no run.
void cancel_running_analysis();

// How many analyses are still running: a process that ends while one runs
// must not tear down what the run is using.
int analyses_running();

}  // namespace kestrune::app
