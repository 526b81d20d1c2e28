#include "analysis/regex.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

namespace kestrune::analysis {

namespace {

constexpr std::uint32_t k_compile_options = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY;

}  // namespace

std::expected<Regex, std::string> Regex::compile(std::string_view pattern) {
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   k_compile_options, &error_code, &error_offset, nullptr);
  if (code == nullptr) {
    std::array<PCRE2_UCHAR, 256> message{};
    pcre2_get_error_message(error_code, message.data(), message.size());
    return std::unexpected(fmt::format("expressão regular inválida na posição {}: {}", error_offset,
                                       reinterpret_cast<const char*>(message.data())));
  }
  // Without JIT support (or when it fails) the interpreter runs the same
  // pattern, only slower, so the result is deliberately ignored.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return Regex(code);
}

Regex Regex::compile_constant(std::string_view pattern) {
  auto compiled = compile(pattern);
  if (!compiled) {
    std::fprintf(stderr, "padrão interno inválido \"%.*s\": %s\n", static_cast<int>(pattern.size()),
                 pattern.data(), compiled.error().c_str());
    std::abort();
  }
  return std::move(*compiled);
}

Regex::Regex(Regex&& other) noexcept : m_code(std::exchange(other.m_code, nullptr)) {}

Regex& Regex::operator=(Regex&& other) noexcept {
  if (this != &other) {
    pcre2_code_free(m_code);
    m_code = std::exchange(other.m_code, nullptr);
  }
  return *this;
}

Regex::~Regex() { pcre2_code_free(m_code); }

bool Regex::search(std::string_view subject, RegexMatch& match, Utf8Text text) const {
  // pcre2_match runs the JIT code when there is some, and unless told
  // otherwise checks the UTF-8 first; invalid text gives a negative code,
  // which reads as no match.
  const std::uint32_t options = text == Utf8Text::verified ? PCRE2_NO_UTF_CHECK : 0;
  const int rc = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                             0, options, match.m_data, nullptr);
  if (rc < 0) {
    match.m_pairs = 0;
    return false;
  }
  match.m_subject = subject;
  // rc == 0 means the ovector was too small: every pair it holds is set.
  match.m_pairs = rc == 0 ? static_cast<int>(pcre2_get_ovector_count(match.m_data)) : rc;
  return true;
}

RegexMatch::RegexMatch(std::size_t groups)
    : m_data(pcre2_match_data_create(static_cast<std::uint32_t>(groups + 1), nullptr)) {
  if (m_data == nullptr) throw std::bad_alloc();
}

RegexMatch::~RegexMatch() { pcre2_match_data_free(m_data); }

std::string_view RegexMatch::group(std::size_t n) const {
  if (n >= static_cast<std::size_t>(m_pairs)) return {};
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(m_data);
  const PCRE2_SIZE begin = ovector[2 * n];
  const PCRE2_SIZE end = ovector[2 * n + 1];
  if (begin == PCRE2_UNSET || end < begin) return {};
  return m_subject.substr(begin, end - begin);
}

}  // namespace kestrune::analysis
