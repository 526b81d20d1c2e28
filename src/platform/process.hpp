#pragma once

#include <optional>
#include <string>

namespace kestrune::platform {

// Absolute path of the running executable; none when the system will not say.
std::optional<std::string> executable_path();

// The raw bytes of an environment variable; none when it is not set.
std::optional<std::string> environment_value(const char* name);

// The GNU multiarch triplet this program was built for ("x86_64-linux-gnu"),
// which names the distribution's library folder; none for an unknown target.
std::optional<std::string> multiarch_triplet();

}  // namespace kestrune::platform
