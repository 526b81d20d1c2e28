#pragma once

#include <atomic>

namespace kestrune::analysis {

// Set by the page's cancel command, polled by the long phases of a run and
// cleared when a run starts. Nothing else travels through it, so relaxed
// ordering is enough.
inline std::atomic<bool> cancel_requested{false};

inline bool cancellation_pending() { return cancel_requested.load(std::memory_order_relaxed); }
inline void request_cancellation() { cancel_requested.store(true, std::memory_order_relaxed); }
inline void clear_cancellation() { cancel_requested.store(false, std::memory_order_relaxed); }

}  // namespace kestrune::analysis
