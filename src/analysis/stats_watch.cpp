/*
 * Builds the reply watchers for the statistics fetches: each returns true to keep receiving and
 * false once cancellation is pending, and the reporting one first posts the received byte count to
 * its own copy of the sink.
 */
#include "analysis/stats_watch.hpp"

#include <fmt/format.h>

#include <optional>

#include "analysis/cancel.hpp"
#include "analysis/number_text.hpp"

namespace kestrune::analysis {

fbapi::ReplyWatcher until_cancelled() {
  return [](std::size_t) { return !cancellation_pending(); };
}

fbapi::ReplyWatcher reporting_until_cancelled(const ProgressSink& sink) {
  return [sink](std::size_t received) {
    sink("gstat", std::nullopt, fmt::format("gstat -a -r · {} recebidos", format_bytes(received)));
    return !cancellation_pending();
  };
}

}  // namespace kestrune::analysis
