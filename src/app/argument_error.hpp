#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrune::app {

// The rejection text for a command argument that is missing or unusable; it
// names the command and the argument so the page's message says what went wrong.
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);

// The text argument `key` of a call, or the argument error.
std::expected<std::string, std::string> string_argument(const nlohmann::json& args,
                                                        std::string_view command,
                                                        std::string_view key);

}  // namespace kestrune::app
