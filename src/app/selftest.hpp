#pragma once

#include <span>
#include <string>

namespace kestrune::app {

// The self-test's end when standard output cannot take the report (closed or
// read-only as the process started): "ERRO: …" on standard error; returns
// exit code 1.
int refuse_selftest_without_output();

// Runs one analysis from the arguments that follow "--selftest", as the
// program was given them: progress lines on standard error, the report as
// indented JSON on standard output, each written whole even to a pipe left in
// non-blocking mode. Returns the process's exit code: 0 on success, 1 with
// "ERRO: …" on standard error, also when the report could not be written or
// memory ran out.
int run_selftest(std::span<char* const> args_after_flag);

}  // namespace kestrune::app
