#pragma once

#include <chrono>
#include <span>
#include <vector>

namespace kestrune::platform {

// System ids of this process's threads that carry the calling thread's name.
// A thread inherits the name of the thread that starts it, so these are the
// caller's own and those its libraries started unnamed; threads that name
// themselves (the window's toolkit) are left out.
std::vector<int> threads_named_like_this_one();

// Whether the thread `id` of this process still runs.
bool thread_runs(int id);

// Waits until none of `ids` runs any more, at most `limit`; true when none does.
bool wait_for_threads_to_end(std::span<const int> ids, std::chrono::milliseconds limit);

}  // namespace kestrune::platform
