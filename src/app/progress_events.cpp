#include "app/progress_events.hpp"

#include "app/json_writer.hpp"

namespace kestrune::app {

std::string progress_payload(std::string_view stage, std::optional<double> pct, const std::string& msg) {
  std::string payload = "{\"msg\":";
  append_json_string(payload, msg);
  payload += ",\"pct\":";
  // A percentage that is not finite is written as null by the writer too.
  if (pct) {
    append_json_f64(payload, *pct);
  } else {
    append_json_null(payload);
  }
  payload += ",\"stage\":";
  append_json_string(payload, stage);
  payload += '}';
  return payload;
}

void emit_progress(shell::EventSink& app, std::string_view stage, std::optional<double> pct,
                   std::string msg) {
  app.emit("progress", progress_payload(stage, pct, msg));
}

}  // namespace kestrune::app
