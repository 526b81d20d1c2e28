/*
 * Phrases the rejection texts for bad command arguments, and reads a required text argument from a
 * call's JSON. It fails with "ausente" when the argument is absent, or with the JSON type name
 * when it is not a string.
 */
#include "app/argument_error.hpp"

#include <fmt/format.h>

namespace kestrune::app {

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  return fmt::format("argumento `{}` do comando `{}` inválido: {}", key, command, reason);
}

std::expected<std::string, std::string> string_argument(const nlohmann::json& args,
                                                        std::string_view command,
                                                        std::string_view key) {
  const auto found = args.find(key);
  if (found == args.end()) return std::unexpected(argument_error(command, key, "ausente"));
  if (!found->is_string()) {
    return std::unexpected(
        argument_error(command, key, fmt::format("esperado um texto, veio {}", found->type_name())));
  }
  return found->get<std::string>();
}

}  // namespace kestrune::app
