#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::analysis {

// Receives (stage key, share of the stage done in percent, message) on the
// analysis thread; the run waits for each call and expects nothing back.
using ProgressSink =
    std::function<void(std::string_view stage, std::optional<double> pct, std::string msg)>;

}  // namespace kestrune::analysis
