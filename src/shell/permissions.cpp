/*
 * check_grant refuses in two steps: a name outside k_operations is unknown even if it was granted,
 * and a known name absent from the window's granted list is not permitted.
 */
#include "shell/permissions.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace kestrune::shell {

std::expected<void, std::string> check_grant(std::span<const std::string> granted, std::string_view operation) {
  if (std::ranges::find(k_operations, operation) == std::end(k_operations)) {
    return std::unexpected(fmt::format("operação desconhecida: {}", operation));
  }
  if (std::ranges::find(granted, operation) == granted.end()) {
    return std::unexpected(fmt::format("operação não permitida: {}", operation));
  }
  return {};
}

}  // namespace kestrune::shell
