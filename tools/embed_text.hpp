#pragma once

// Text handling of the file-embedding build step.

#include <string>

namespace kestrune::tools {

inline std::string html_escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Every occurrence of `placeholder` replaced by `value`; a value that holds
// the placeholder itself is not replaced again.
inline std::string substitute(std::string text, const std::string& placeholder, const std::string& value) {
  if (placeholder.empty()) return text;
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

// The text as embedded: .html files get the value HTML-escaped, since there
// it lands inside markup (the password field's value attribute).
inline std::string embedded_text(const std::string& url_path, std::string text, const std::string& placeholder,
                                 const std::string& value) {
  const bool html = url_path.ends_with(".html");
  return substitute(std::move(text), placeholder, html ? html_escape(value) : value);
}

}  // namespace kestrune::tools
