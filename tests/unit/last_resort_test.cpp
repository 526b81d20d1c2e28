#include "app/last_resort.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>

namespace kestrune::app {
namespace {

// An exception that nothing catches, thrown on a thread of its own as the
// engine's end or an analysis thread would meet it: the process ends with
// exit code 1 and its one line, not with an abort.
TEST(LastResort, UncaughtExceptionEndsWithExitCodeOneAndItsLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    void (*throw_it)();
    const char* line;  // what standard error must hold, as a regular expression
  };
  const Case cases[] = {
      {"memory", [] { throw std::bad_alloc(); },
       "^ERRO: memória insuficiente para concluir a análise\n$"},
      {"a standard exception", [] { throw std::runtime_error("sem saída"); },
       "^ERRO: falha inesperada: sem saída\n$"},
      {"anything else", [] { throw 7; }, "^ERRO: falha inesperada\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          end_uncaught_exceptions_with_error_line();
          std::thread(c.throw_it).join();
        },
        ::testing::ExitedWithCode(1), c.line);
  }
}

}  // namespace
}  // namespace kestrune::app
