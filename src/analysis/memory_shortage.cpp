#include "analysis/memory_shortage.hpp"

#include <fmt/format.h>

namespace kestrune::analysis {

std::string memory_shortage_text(std::string_view what) {
  return fmt::format("memória insuficiente para {}", what);
}

}  // namespace kestrune::analysis
