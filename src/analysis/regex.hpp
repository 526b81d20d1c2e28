#pragma once

// A thin owner of compiled PCRE2 patterns. Every pattern is compiled in UTF
// mode with Unicode properties, so \s, \d and \b know accented letters and
// Unicode blanks, and `$` means the very end of the searched text.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace kestrune::analysis {

class RegexMatch;

// Whether the caller has already made sure the subject is valid UTF-8 (with
// unicode::utf8_repaired), so the engine may skip its own check on every search.
enum class Utf8Text { unverified, verified };

class Regex {
 public:
  // Fails with PCRE2's description and the offset of the fault.
  static std::expected<Regex, std::string> compile(std::string_view pattern);

  // For the program's own constant patterns: a pattern that does not compile
  // is a fault of the program, reported on standard error before aborting.
  static Regex compile_constant(std::string_view pattern);

  Regex(Regex&& other) noexcept;
  Regex& operator=(Regex&& other) noexcept;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
  ~Regex();

  // Unanchored leftmost-first search. An unverified subject that is not valid
  // UTF-8 reads as no match; a verified one must really be valid.
  bool search(std::string_view subject, RegexMatch& match,
              Utf8Text text = Utf8Text::unverified) const;

 private:
  explicit Regex(pcre2_code* code) : m_code(code) {}

  pcre2_code* m_code = nullptr;
};

// The groups of the last successful search. Compiled patterns are shared
// read-only; each search needs match data of its own, so one RegexMatch per
// thread and parse, reused for every line.
class RegexMatch {
 public:
  // Room for `groups` capture groups besides the whole match.
  explicit RegexMatch(std::size_t groups);
  RegexMatch(const RegexMatch&) = delete;
  RegexMatch& operator=(const RegexMatch&) = delete;
  ~RegexMatch();

  // Group `n` of the last successful search (0 = whole match); empty when the
  // group did not take part or is beyond the room given.
  std::string_view group(std::size_t n) const;

 private:
  friend class Regex;

  pcre2_match_data* m_data = nullptr;
  std::string_view m_subject;
  int m_pairs = 0;
};

}  // namespace kestrune::analysis
