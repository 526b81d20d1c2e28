#pragma once

#include <vector>

#include "platform/shared_library.hpp"

namespace kestrune::fbapi {

// Takes note of the client library's own shutdown call, when it has one, for
// shut_down_engines. Safe from any thread.
void note_engine_shutdown(const platform::SharedLibrary& library);

// The threads a call into the engine may leave running: take this before the
// call and hand it to note_engine_threads after it.
using ThreadsBefore = std::vector<int>;
ThreadsBefore threads_before_engine_call();

// Takes note of the threads started since `before`, for shut_down_engines to
// wait for. Safe from any thread.
void note_engine_threads(const ThreadsBefore& before);

// Ends the engine of every client library loaded so far, the way the library
// documents it (attachments, services, the engine's threads and its files in
// the lock folder), while everything is still in place; the process can then
// exit without the library's own exit handlers tearing the engine down under
// threads that still run. The engine's shutdown does not wait for a
// statistics thread that has finished its service but not yet told the
// engine so, and that thread touches the engine's globals on its way out: the
// noted threads are waited for too, a few seconds at most. Call once, at the end, when no call into
// a client library runs or will start.
void shut_down_engines();

}  // namespace kestrune::fbapi
