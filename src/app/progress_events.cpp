#include "app/progress_events.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

namespace kestrune::app {

std::string progress_payload(std::string_view stage, std::optional<double> pct, const std::string& msg) {
  nlohmann::ordered_json payload;
  payload["msg"] = msg;
  payload["pct"] = pct && std::isfinite(*pct) ? nlohmann::ordered_json(*pct) : nullptr;
  payload["stage"] = stage;
  return payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void emit_progress(shell::EventSink& app, std::string_view stage, std::optional<double> pct,
                   std::string msg) {
  app.emit("progress", progress_payload(stage, pct, msg));
}

}  // namespace kestrune::app
