#pragma once

#include <optional>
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

// The line of `text` that follows `line` (a line of `text` as for_each_line
// gives it), in the same form; none when `line` is the last.
inline std::optional<std::string_view> line_after(std::string_view text, std::string_view line) {
  std::size_t at = static_cast<std::size_t>(line.data() - text.data()) + line.size();
  if (text.substr(at).starts_with("\r\n")) {
    at += 2;
  } else if (text.substr(at).starts_with('\n')) {
    at += 1;
  } else {
    return std::nullopt;
  }
  std::string_view next = text.substr(at);
  if (next.empty()) return std::nullopt;
  const std::size_t newline = next.find('\n');
  if (newline == std::string_view::npos) return next;
  next = next.substr(0, newline);
  if (next.ends_with('\r')) next.remove_suffix(1);
  return next;
}

// The text after the first line that is exactly `title` (a line as
// for_each_line gives it); empty when no line is. The statistics name a
// database by its path, which may hold line breaks of its own, so a section
// is known by its title line, and what comes before it is not read as one.
inline std::string_view after_title_line(std::string_view text, std::string_view title) {
  for (std::size_t at = text.find(title); at != std::string_view::npos;
       at = text.find(title, at + 1)) {
    if (at != 0 && text[at - 1] != '\n') continue;
    std::string_view rest = text.substr(at + title.size());
    if (rest.starts_with("\r\n")) return rest.substr(2);
    if (rest.starts_with('\n')) return rest.substr(1);
  }
  return {};
}

}  // namespace kestrune::analysis
