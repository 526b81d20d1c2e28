#pragma once

#include <expected>
#include <span>
#include <string>

#include "platform/shared_library.hpp"

namespace kestrune::platform {

// Loads a shared library whose whole file is held in memory, so a library
// can travel inside the executable instead of beside it. Fails with the
// system's reason when the image cannot be put where the loader reads it, or
// with SharedLibrary::open's texts.
std::expected<SharedLibrary, std::string> open_library_image(const char* name,
                                                             std::span<const unsigned char> image);

}  // namespace kestrune::platform
