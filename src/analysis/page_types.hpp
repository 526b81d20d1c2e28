#pragma once

#include <cstdint>
#include <string>

namespace kestrune::analysis {

// The first byte of every database page names its type. Keys are what the
// findings and the page look rows up by; labels are what the user reads.
std::string page_type_key(std::uint8_t type);
std::string page_type_label(std::uint8_t type);

}  // namespace kestrune::analysis
