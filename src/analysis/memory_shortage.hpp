#pragma once

#include <string>
#include <string_view>

namespace kestrune::analysis {

// The user's text for memory that ran out while doing `what`, worded once for
// every place that meets it: "memória insuficiente para {what}".
std::string memory_shortage_text(std::string_view what);

// What a run as a whole was doing when memory ran out somewhere inside it.
inline constexpr std::string_view k_whole_run = "concluir a análise";

}  // namespace kestrune::analysis
