#pragma once

namespace kestrune::app {

// From now on an exception that nothing catches, in any thread, ends the
// process with exit code 1 and one "ERRO: …" line on standard error (the
// memory text when memory ran out), where it would abort with a core dump.
// The line is written without allocating and nothing else runs: no exit
// handler, which could wait for an engine that is never ended.
void end_uncaught_exceptions_with_error_line();

}  // namespace kestrune::app
