/*
 * Checks RestartBudget with a limit of 3 restarts per 60 s, feeding allow() one time per restart
 * and comparing each answer.
 */
#include "shell/restart_budget.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kestrune::shell::RestartBudget;
using namespace std::chrono_literals;

TEST(RestartBudget, AllowsAtMostTheLimitWithinTheSpan) {
  struct Case {
    const char* name;
    std::vector<int> at_seconds;  // one restart each
    std::vector<bool> allowed;
  };
  // From the cases: a refused restart is not counted, and a restart exactly 60 s old no longer
  // counts. For example, 0, 10 and 20 are allowed, 59 is refused, and 60 is allowed.
  const Case cases[] = {
      {"the limit in a burst, then refused", {0, 1, 2, 3, 4}, {true, true, true, false, false}},
      {"a refused restart takes no share of the limit", {0, 1, 2, 3, 60}, {true, true, true, false, true}},
      {"the oldest leaves the span at its full length", {0, 10, 20, 59, 60}, {true, true, true, false, true}},
      {"spread out, never refused", {0, 30, 60, 90, 120, 150}, {true, true, true, true, true, true}},
      {"a quiet span gives the whole limit back", {0, 1, 2, 200, 201, 202, 203},
       {true, true, true, true, true, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartBudget budget(3, 60s);
    // Times are fixed offsets from a point an hour past the clock's zero, so no case reads the
    // real clock.
    const auto start = RestartBudget::Clock::time_point{} + 1h;
    for (std::size_t i = 0; i < c.at_seconds.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "restart " << i << " at " << c.at_seconds[i] << " s");
      EXPECT_EQ(budget.allow(start + std::chrono::seconds(c.at_seconds[i])), c.allowed[i]);
    }
  }
}

}  // namespace
