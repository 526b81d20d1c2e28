#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <span>

namespace kestrune::platform {

// System ids of threads of this process, kept without allocating: threads
// are noted and waited for on the way out of the process, also when memory
// has run out. Room for k_room ids; an id past that is not kept, and the list
// says so.
class ThreadIds {
 public:
  static constexpr std::size_t k_room = 256;

  // Keeps `id` unless it is there already; past the room it is lost instead.
  void add(int id) noexcept;
  // Drops the ids for which `drop` is true.
  template <typename Pred>
  void remove_if(Pred drop) noexcept {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_count; ++i)
      if (!drop(m_ids[i])) m_ids[kept++] = m_ids[i];
    m_count = kept;
  }
  // Notes that ids were met that this list does not hold.
  void lose_some() noexcept { m_lost = true; }

  bool contains(int id) const noexcept;
  std::span<const int> ids() const noexcept { return {m_ids.data(), m_count}; }
  bool empty() const noexcept { return m_count == 0; }
  // Some id met was not kept: the list is not the whole truth.
  bool lost_some() const noexcept { return m_lost; }

 private:
  std::array<int, k_room> m_ids{};
  std::size_t m_count = 0;
  bool m_lost = false;
};

// The threads of this process that carry the calling thread's name. A thread
// inherits the name of the thread that starts it, so these are the caller's
// own and those its libraries started unnamed; threads that name themselves
// (the window's toolkit) are left out. A list the system would not give in
// full says it lost some.
ThreadIds threads_named_like_this_one() noexcept;

// Whether the thread `id` of this process still runs.
bool thread_runs(int id) noexcept;

// Waits until none of `ids` runs any more, at most `limit`; true when none does.
bool wait_for_threads_to_end(std::span<const int> ids, std::chrono::milliseconds limit) noexcept;

}  // namespace kestrune::platform
