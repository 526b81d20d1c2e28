// The program's page in the real window with a generated report of 5,000
// tables (three indexes each): how long the window takes to show its page,
// to show the report, and to render the tables grid again on a tab change
// and a re-sort (the click handler with the style and layout it forces, and
// until the next frame is drawn). Median of the runs; run by hand with
// bench/window/run.sh.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/program_deps.hpp"
#include "window_driver.hpp"

namespace kestrune::e2e {

namespace {

constexpr int k_tables = 5000;
constexpr int k_runs = 15;
constexpr std::uint64_t k_page = 8192;

// The same sizes every time: a small linear congruential sequence.
class Sequence {
 public:
  std::uint64_t next(std::uint64_t below) {
    m_seed = (m_seed * 1103515245 + 12345) % 2147483648;
    return m_seed % below;
  }

 private:
  std::uint64_t m_seed = 12345;
};

analysis::Report generated_report(const std::string& database) {
  Sequence seq;
  analysis::Report report;
  report.database = database;
  report.pageSize = k_page;
  report.blobsMeasured = true;
  for (int i = 0; i < k_tables; ++i) {
    analysis::TableStats table;
    table.name = fmt::format("TABELA_{:05}", i);
    table.dataBytes = (1 + seq.next(5000)) * k_page;
    table.indexBytes = (3 + seq.next(900)) * k_page;
    table.blobBytes = seq.next(4) == 0 ? seq.next(10'000'000) : 0;
    table.totalBytes = table.dataBytes + table.indexBytes + table.blobBytes;
    table.dataPages = table.dataBytes / k_page;
    table.indexPages = table.indexBytes / k_page;
    table.records = seq.next(1'000'000);
    table.versions = seq.next(1000);
    table.avgRecord = static_cast<double>(seq.next(5000)) / 10;
    table.fill = seq.next(100);
    table.indexCount = 3;
    for (int k = 0; k < 3; ++k) {
      analysis::IndexStats index;
      index.table = table.name;
      index.name = fmt::format("IDX_{}_{}", table.name, k);
      index.bytes = (1 + seq.next(300)) * k_page;
      index.leaf = index.bytes / k_page;
      index.nodes = seq.next(1'000'000);
      index.dupPct = static_cast<double>(seq.next(1000)) / 10;
      index.depth = 1 + seq.next(3);
      report.indexes.push_back(std::move(index));
    }
    report.tables.push_back(std::move(table));
  }
  return report;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Milliseconds of a click on `selector`: the handler with the layout it
// forces, and until the frame that shows it has been drawn.
struct ClickTimes {
  double layout = 0;
  double frame = 0;
};

ClickTimes timed_click(const std::string& selector) {
  const auto result = run_script(window_app().view(), fmt::format(R"(
    const t0 = performance.now();
    document.querySelector({}).click();
    void document.getElementById('scroller')?.offsetHeight;
    const layout = performance.now() - t0;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return [layout, performance.now() - t0];)",
                                                                  nlohmann::json(selector).dump()));
  if (!result.ok) {
    std::fprintf(stderr, "click on %s failed: %s\n", selector.c_str(), result.error.c_str());
    std::exit(1);
  }
  return {result.value[0].get<double>(), result.value[1].get<double>()};
}

bool page_true(const std::string& expression) {
  const auto result = run_script(window_app().view(), fmt::format("return Boolean({});", expression));
  return result.ok && result.value == true;
}

int run() {
  const auto start = Clock::now();
  window_app();
  const double started = ms_since(start);

  const auto asked = Clock::now();
  run_script(window_app().view(), R"(
    document.getElementById('f-db').value = '/dados/grande.fdb';
    document.getElementById('f-run').click();
    return true;)");
  if (!pump_until([] { return page_true("document.querySelector('#main .seg')"); }, std::chrono::minutes(2))) {
    std::fputs("the report did not show\n", stderr);
    return 1;
  }
  run_script(window_app().view(),
             "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
  const double shown = ms_since(asked);

  std::vector<double> tab_layout, tab_frame, sort_layout, sort_frame;
  for (int i = 0; i < k_runs; ++i) {
    timed_click(".seg [data-tab=\"obs\"]");
    const auto tab = timed_click(".seg [data-tab=\"tab\"]");
    tab_layout.push_back(tab.layout);
    tab_frame.push_back(tab.frame);
    const auto sort = timed_click(fmt::format("[data-sort=\"tab:{}\"]", i % 2 ? "total" : "name"));
    sort_layout.push_back(sort.layout);
    sort_frame.push_back(sort.frame);
  }
  fmt::print("{} tables ({} indexes): page shown {:.0f} ms after start, report shown {:.0f} ms after the run "
             "was asked for; tab change {:.1f} ms (drawn after {:.1f} ms), re-sort {:.1f} ms (drawn after "
             "{:.1f} ms); median of {}\n",
             k_tables, 3 * k_tables, started, shown, median(tab_layout), median(tab_frame), median(sort_layout),
             median(sort_frame), k_runs);
  close_window_app();
  return 0;
}

}  // namespace

WindowSetup window_setup() {
  auto deps = app::program_router_deps();
  deps.run_analysis = [](analysis::Params params, const analysis::ProgressSink&)
      -> std::expected<analysis::Report, std::string> { return generated_report(params.database); };
  return {deps, "return document.getElementById('main')?.childElementCount > 0;"};
}

}  // namespace kestrune::e2e

int main() { return kestrune::e2e::run(); }
