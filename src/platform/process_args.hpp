#pragma once

#include <string>
#include <vector>

namespace kestrune::platform {

// The arguments the process was started with, the program path left out,
// read afresh from the system rather than from a copy main was handed.
std::vector<std::string> process_arguments();

}  // namespace kestrune::platform
