#pragma once

#include <span>
#include <string_view>

namespace kestrune::platform {

// Writes `pieces` one after the other straight to the standard error
// descriptor. Allocates nothing and takes no lock, for the last line of a
// process that may have no memory left or may be ending from any state; what
// cannot be written is lost.
void write_to_standard_error(std::span<const std::string_view> pieces) noexcept;

}  // namespace kestrune::platform
