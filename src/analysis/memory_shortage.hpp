#pragma once

#include <string>
#include <string_view>

namespace kestrune::analysis {

// The user's text for memory that ran out while doing `what`, worded once for
// every place that meets it: "memória insuficiente para {what}".
std::string memory_shortage_text(std::string_view what);

// How that text begins; with what a run as a whole was doing, below, it can
// be written in pieces where there is no memory left to build it.
inline constexpr std::string_view k_memory_shortage_lead = "memória insuficiente para ";

// What a run as a whole was doing when memory ran out somewhere inside it.
inline constexpr std::string_view k_whole_run = "concluir a análise";

}  // namespace kestrune::analysis
