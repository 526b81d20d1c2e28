#include "program_window.hpp"

#include <fmt/format.h>

#include <condition_variable>
#include <mutex>

#include "app/program_deps.hpp"
#include "window_driver.hpp"

namespace kestrune::e2e {

namespace {

struct PauseState {
  std::mutex mutex;
  std::condition_variable changed;
  RunPause::When when;  // empty: no pause asked for
  bool holding = false;
};

PauseState& pause_state() {
  static PauseState state;
  return state;
}

// Called on the analysis thread after each event has gone to the page.
void hold_if_asked(std::string_view stage, std::optional<double> pct) {
  auto& state = pause_state();
  std::unique_lock lock(state.mutex);
  if (!state.when || !state.when(stage, pct)) return;
  state.holding = true;
  state.changed.wait(lock, [&] { return !state.when; });
  state.holding = false;
}

app::RouterDeps program_deps_with_pause() {
  auto deps = app::program_router_deps();
  deps.run_analysis = [run = deps.run_analysis](analysis::Params params,
                                                const analysis::ProgressSink& sink) {
    const analysis::ProgressSink pausing = [&sink](std::string_view stage,
                                                   std::optional<double> pct, std::string msg) {
      sink(stage, pct, std::move(msg));
      hold_if_asked(stage, pct);
    };
    return run(std::move(params), pausing);
  };
  return deps;
}

}  // namespace

WindowSetup window_setup() {
  // The page's script has run once its first screen is drawn.
  return {program_deps_with_pause(),
          "return document.getElementById('main')?.childElementCount > 0;"};
}

RunPause::RunPause(When when) {
  std::lock_guard lock(pause_state().mutex);
  pause_state().when = std::move(when);
}

RunPause::~RunPause() { release(); }

bool RunPause::holding() const {
  std::lock_guard lock(pause_state().mutex);
  return pause_state().holding;
}

void RunPause::release() {
  {
    std::lock_guard lock(pause_state().mutex);
    pause_state().when = nullptr;
  }
  pause_state().changed.notify_all();
}

nlohmann::json page_value(const std::string& expression) {
  const auto result = run_script(window_app().view(), fmt::format("return ({});", expression));
  return result.ok ? result.value : nlohmann::json();
}

bool wait_for_page(const std::string& expression, std::chrono::milliseconds limit) {
  return pump_until([&] { return page_value(fmt::format("Boolean({})", expression)) == true; },
                    limit);
}

bool click(const std::string& selector) {
  const auto clicked =
      page_value(fmt::format("(() => {{ const e = document.querySelector({}); if (!e) return "
                             "false; e.click(); return true; }})()",
                             nlohmann::json(selector).dump()));
  return clicked == true;
}

std::string page_phase() {
  const auto phase = page_value(R"((() => {
    if (document.getElementById('btn-abort')) return 'running';
    if (document.querySelector('#main .err')) return 'error';
    if (document.querySelector('#main .seg')) return 'ready';
    return 'empty';
  })())");
  return phase.is_string() ? phase.get<std::string>() : std::string();
}

std::string wait_for_outcome(std::chrono::milliseconds limit) {
  std::string phase;
  pump_until(
      [&] {
        phase = page_phase();
        return phase == "ready" || phase == "error";
      },
      limit);
  return phase;
}

std::string page_error_text() {
  const auto text = page_value("document.querySelector('#main .err')?.textContent ?? ''");
  return text.is_string() ? text.get<std::string>() : std::string();
}

}  // namespace kestrune::e2e
