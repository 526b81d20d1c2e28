#pragma once

// The window of the program tests: the program's own page and the real
// analysis, as `kestrune DATABASE` runs them, plus a way to hold a run still
// long enough to look at it.

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::e2e {

// While one exists, the running analysis stops right after it has reported
// the first progress event that `when` accepts, and goes on once the pause
// is released or destroyed. One at a time.
class RunPause {
 public:
  using When = std::function<bool(std::string_view stage, std::optional<double> pct)>;
  explicit RunPause(When when);
  ~RunPause();
  RunPause(const RunPause&) = delete;
  RunPause& operator=(const RunPause&) = delete;

  // Whether a run is being held now.
  bool holding() const;
  void release();
};

// Result of an expression evaluated in the page (null when it failed).
nlohmann::json page_value(const std::string& expression);

// Waits until the page expression is true.
bool wait_for_page(const std::string& expression,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));

// Clicks the first element matching the CSS selector; false when there is none.
bool click(const std::string& selector);

// The page's phase as its screens show it: "empty", "running", "error" or "ready".
std::string page_phase();

// Waits until a report or an error shows (the start-up run, or one the test
// started, has ended); the phase then.
std::string wait_for_outcome(std::chrono::milliseconds limit = std::chrono::seconds(90));

// Text of the error screen, when it shows.
std::string page_error_text();

}  // namespace kestrune::e2e
