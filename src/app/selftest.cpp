#include "app/selftest.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "analysis/run_analysis.hpp"
#include "app/report_json.hpp"
#include "app/selftest_args.hpp"

namespace kestrune::app {

int run_selftest(std::span<const std::string> args_after_flag) {
  const analysis::ProgressSink print_progress = [](std::string_view stage, std::optional<double>,
                                                   std::string msg) {
    std::fputs(progress_line(stage, msg).c_str(), stderr);
  };
  auto report = analysis::run_analysis(selftest_params(args_after_flag), print_progress);
  if (!report) {
    fmt::print(stderr, "ERRO: {}\n", report.error());
    return 1;
  }
  const std::string json = report_to_json(*report, JsonForm::pretty);
  std::fwrite(json.data(), 1, json.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

}  // namespace kestrune::app
