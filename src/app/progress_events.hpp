#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/bridge_types.hpp"

namespace kestrune::app {

// {"msg":…,"pct":…,"stage":…} in the compact form; pct is null when absent
// or not finite.
std::string progress_payload(std::string_view stage, std::optional<double> pct, const std::string& msg);

// One `progress` event per report, handed to the window without waiting.
void emit_progress(shell::EventSink& app, std::string_view stage, std::optional<double> pct,
                   std::string msg);

}  // namespace kestrune::app
