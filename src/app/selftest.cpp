#include "app/selftest.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <expected>
#include <new>
#include <system_error>
#include <vector>

#include "analysis/run_analysis.hpp"
#include "app/report_json.hpp"
#include "app/selftest_args.hpp"
#include "platform/os_error.hpp"

namespace kestrune::app {

std::expected<void, std::string> write_whole(std::FILE* stream, std::string_view text) {
  errno = 0;
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
  if (written) return {};
  const int error = errno;
  // A reader that went away did not want the rest: not the program's failure.
  if (error == static_cast<int>(std::errc::broken_pipe)) return {};
  return std::unexpected(
      fmt::format("não foi possível escrever o relatório: {}", platform::os_error_text(error)));
}

namespace {

int analyse_and_print(std::span<char* const> raw_args_after_flag) {
  const std::vector<std::string> args_after_flag(raw_args_after_flag.begin(),
                                                 raw_args_after_flag.end());
  const analysis::ProgressSink print_progress = [](std::string_view stage, std::optional<double>,
                                                   std::string msg) {
    std::fputs(progress_line(stage, msg).c_str(), stderr);
  };
  auto report = analysis::run_analysis(selftest_params(args_after_flag), print_progress);
  if (!report) {
    std::fputs(error_line(report.error()).c_str(), stderr);
    return 1;
  }
  const auto written = write_whole(stdout, report_to_json(*report, JsonForm::pretty) + '\n');
  if (!written) {
    std::fputs(error_line(written.error()).c_str(), stderr);
    return 1;
  }
  return 0;
}

}  // namespace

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
