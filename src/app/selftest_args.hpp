#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "analysis/records.hpp"

namespace kestrune::app {

// The parameters of a self-test run from the arguments that follow "--selftest".
analysis::Params selftest_params(std::span<const std::string> args_after_flag);

// The self-test's lines on standard error, often a terminal: names from the
// database may hold control characters, shown escaped, never acted on
// (unicode::visible_controls).
// The progress line: "[stage] message\n" (the percentage is not shown).
std::string progress_line(std::string_view stage, std::string_view msg);
// The failure line: "ERRO: error\n"; the lines of a text of several lines
// (one per library tried) stay lines.
std::string error_line(std::string_view error);
inline constexpr std::string_view k_error_lead = "ERRO: ";

// The failure line of a run that ran out of memory, written straight to
// standard error: building it could need the memory that is missing.
void write_memory_shortage_line() noexcept;

}  // namespace kestrune::app
