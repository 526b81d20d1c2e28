#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace kestrune::shell {

// How often the page may be reloaded after its process ended: a page process
// that ends again at every load would otherwise keep the window reloading
// for ever.
class RestartBudget {
 public:
  using Clock = std::chrono::steady_clock;

  RestartBudget(std::size_t limit, Clock::duration span) : m_limit(limit), m_span(span) {}

  // Takes note of a restart at `now`; false when it would make more than
  // `limit` restarts within `span`.
  bool allow(Clock::time_point now);

  std::size_t limit() const { return m_limit; }
  Clock::duration span() const { return m_span; }

 private:
  std::size_t m_limit;
  Clock::duration m_span;
  std::deque<Clock::time_point> m_recent;  // restarts within the last span, oldest first
};

}  // namespace kestrune::shell
