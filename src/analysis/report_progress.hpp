#pragma once

#include <string_view>

#include "analysis/progress.hpp"

namespace kestrune::analysis {

// For reports whose message is a fixed text: the sink gets 100 % when
// `complete` is set and no percentage otherwise.
void report_progress(const ProgressSink& sink, std::string_view stage, std::string_view msg,
                     bool complete);

}  // namespace kestrune::analysis
