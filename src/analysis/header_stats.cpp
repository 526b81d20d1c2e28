#include "analysis/header_stats.hpp"

#include <string>

#include "analysis/decimal_text.hpp"
#include "analysis/regex.hpp"
#include "analysis/text_lines.hpp"
#include "unicode/utf8_text.hpp"

namespace kestrune::analysis {

namespace {

// Lines without a tab: a key of letters and blanks, two or more blanks, the
// value. One blank is not enough, so "key value" prose is not taken apart.
const Regex& blank_separated_line() {
  static const Regex pattern =
      Regex::compile_constant(R"(^\s*([A-Za-z][A-Za-z ]+?)\s{2,}(.+?)\s*$)");
  return pattern;
}

std::vector<std::string_view> tab_separated_parts(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t tab = text.find('\t', start);
    if (tab == std::string_view::npos) tab = text.size();
    const std::string_view part = unicode::trim_unicode_space(text.substr(start, tab - start));
    if (!part.empty()) parts.push_back(part);
    start = tab + 1;
  }
  return parts;
}

std::string join_values(const std::vector<std::string_view>& parts) {
  std::string value;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (i > 1) value += ' ';
    value += parts[i];
  }
  return value;
}

}  // namespace

std::vector<HeaderEntry> parse_header(std::string_view text) {
  std::string repaired;
  text =
      unicode::utf8_repaired(after_title_line(text, "Database header page information:"), repaired);
  RegexMatch match(2);
  std::vector<HeaderEntry> entries;

  // The header's values are the indented lines under its title; the next
  // line at the margin starts whatever the statistics print after them.
  bool block_ended = false;
  for_each_line(text, [&](std::string_view line) {
    if (block_ended || line.empty()) return;
    if (unicode::leading_space_length(line) == 0) {
      block_ended = true;
      return;
    }
    const std::string_view trimmed = unicode::trim_unicode_space(line);
    if (trimmed.empty()) return;

    const auto parts = tab_separated_parts(trimmed);
    if (parts.size() >= 2) {
      std::string_view key = parts[0];
      while (key.ends_with(':')) key.remove_suffix(1);
      entries.emplace_back(std::string(key), join_values(parts));
      return;
    }
    // Blank-separated first: a trailing tab after "key   value" is padding,
    // not the separator of an empty value.
    if (blank_separated_line().search(line, match, Utf8Text::verified)) {
      entries.emplace_back(std::string(unicode::trim_unicode_space(match.group(1))),
                           std::string(match.group(2)));
      return;
    }
    // "Attributes" of a database with asynchronous writes and no other flag
    // is printed with its separating tabs but no value.
    if (parts.size() == 1 &&
        line.find('\t', static_cast<std::size_t>(parts[0].end() - line.begin())) !=
            std::string_view::npos) {
      std::string_view key = parts[0];
      while (key.ends_with(':')) key.remove_suffix(1);
      entries.emplace_back(std::string(key), std::string());
    }
  });
  return entries;
}

std::optional<std::uint64_t> header_value(const std::vector<HeaderEntry>& entries,
                                          std::string_view key) {
  for (const auto& [entry_key, value] : entries) {
    if (entry_key == key) return read_u64(unicode::trim_unicode_space(value));
  }
  return std::nullopt;
}

}  // namespace kestrune::analysis
