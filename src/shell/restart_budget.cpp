/*
 * allow first drops restarts older than the span, then refuses once limit restarts remain in it. A
 * refused restart is not recorded.
 */
#include "shell/restart_budget.hpp"

namespace kestrune::shell {

bool RestartBudget::allow(Clock::time_point now) {
  while (!m_recent.empty() && now - m_recent.front() >= m_span) m_recent.pop_front();
  if (m_recent.size() >= m_limit) return false;
  m_recent.push_back(now);
  return true;
}

}  // namespace kestrune::shell
