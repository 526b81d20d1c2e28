/*
 * Forwards a fixed-text progress report to the sink, mapping the complete flag to 100 or no
 * percentage.
 */
#include "analysis/report_progress.hpp"

#include <optional>
#include <string>

namespace kestrune::analysis {

void report_progress(const ProgressSink& sink, std::string_view stage, std::string_view msg,
                     bool complete) {
  sink(stage, complete ? std::optional<double>(100.0) : std::nullopt, std::string(msg));
}

}  // namespace kestrune::analysis
