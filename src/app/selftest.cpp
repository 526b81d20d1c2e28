#include "app/selftest.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <expected>
#include <new>
#include <system_error>
#include <vector>

#include "analysis/run_analysis.hpp"
#include "app/report_json.hpp"
#include "app/selftest_args.hpp"
#include "platform/os_error.hpp"
#include "platform/standard_stream.hpp"

namespace kestrune::app {

namespace {

// A line on standard error: a failure to write it has nowhere else to be told.
void tell(std::string_view line) {
  (void)platform::write_to(platform::StandardStream::error, line);
}

std::expected<void, std::string> write_report(std::string_view text) {
  const auto written = platform::write_to(platform::StandardStream::output, text);
  // A reader that went away did not want the rest: not the program's failure.
  if (written || written.error() == static_cast<int>(std::errc::broken_pipe)) return {};
  return std::unexpected(fmt::format("não foi possível escrever o relatório: {}",
                                     platform::os_error_text(written.error())));
}

int analyse_and_print(std::span<char* const> raw_args_after_flag) {
  const std::vector<std::string> args_after_flag(raw_args_after_flag.begin(),
                                                 raw_args_after_flag.end());
  const analysis::ProgressSink print_progress = [](std::string_view stage, std::optional<double>,
                                                   std::string msg) {
    tell(progress_line(stage, msg));
  };
  auto report = analysis::run_analysis(selftest_params(args_after_flag), print_progress);
  if (!report) {
    tell(error_line(report.error()));
    return 1;
  }
  const auto written = write_report(report_to_json(*report, JsonForm::pretty) + '\n');
  if (!written) {
    tell(error_line(written.error()));
    return 1;
  }
  return 0;
}

}  // namespace

int refuse_selftest_without_output() {
  tell(
      error_line("a saída padrão está fechada ou aberta só para leitura: o relatório não "
                 "teria para onde ir"));
  return 1;
}

int run_selftest(std::span<char* const> args_after_flag) {
  // Memory that runs out anywhere in the run or the writing, from the
  // arguments' first copy on, ends it like any other failure: by the time the
  // exception arrives here every handle of the run has been released on the
  // way out, and so has the memory it held. The line itself is not built, in
  // case there is none to be had.
  try {
    return analyse_and_print(args_after_flag);
  } catch (const std::bad_alloc&) {
    write_memory_shortage_line();
    return 1;
  }
}

}  // namespace kestrune::app
