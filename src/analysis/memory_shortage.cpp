/*
 * Joins the shared lead to `what` to build the out-of-memory text.
 */
#include "analysis/memory_shortage.hpp"

#include <fmt/format.h>

namespace kestrune::analysis {

std::string memory_shortage_text(std::string_view what) {
  return fmt::format("{}{}", k_memory_shortage_lead, what);
}

}  // namespace kestrune::analysis
