#pragma once

#include <string_view>

namespace kestrune::analysis {

// Calls `visit` with each line of `text`, without its "\n" and without a
// "\r" directly before that "\n". A final piece after the last "\n" is a line
// only when it is not empty, and keeps whatever it ends with.
template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
      visit(text);
      return;
    }
    std::string_view line = text.substr(0, newline);
    if (line.ends_with('\r')) line.remove_suffix(1);
    visit(line);
    text.remove_prefix(newline + 1);
  }
}

}  // namespace kestrune::analysis
