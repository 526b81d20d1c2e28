#pragma once

#include <cstdio>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace kestrune::app {

// Writes `text` and flushes the stream. A reader that went away (a broken
// pipe) counts as written; any other failure gives the user's text with the
// system's reason.
std::expected<void, std::string> write_whole(std::FILE* stream, std::string_view text);

// Runs one analysis from the arguments that follow "--selftest", as the
// program was given them: progress lines on standard error, the report as
// indented JSON on standard output. Returns the process's exit code: 0 on
// success, 1 with "ERRO: …" on standard error, also when the report could not
// be written or memory ran out.
int run_selftest(std::span<char* const> args_after_flag);

}  // namespace kestrune::app
