#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/bridge_types.hpp"

namespace kestrune::app {

// The first argument that is not an option ("--" and at least one more
// character before anything else), or none.
std::optional<std::string> startup_database(std::span<const std::string> args);

void save_text(const nlohmann::json& args, shell::Responder& responder);
void startup_db(std::span<const std::string> args, shell::Responder& responder);
void cancel_analysis(shell::Responder& responder);
void default_fbclient(const std::vector<std::string>& candidates, shell::Responder& responder);

}  // namespace kestrune::app
