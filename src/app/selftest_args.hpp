#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "analysis/records.hpp"

namespace kestrune::app {

// The parameters of a self-test run from the arguments that follow "--selftest".
analysis::Params selftest_params(std::span<const std::string> args_after_flag);

// The self-test's progress line: "[stage] message\n" (the percentage is not shown).
std::string progress_line(std::string_view stage, std::string_view msg);

}  // namespace kestrune::app
