#pragma once

#include <vector>

#include "platform/shared_library.hpp"

namespace kestrune::fbapi {

// Keeps the engine of a client library in service until shut_down_engines:
// holds its database providers, so the library never unloads an idle engine
// under a process that will analyse again, and takes note of its shutdown
// call. Does it once per library, however often the library is loaded; a
// library without a shutdown call is left as it is. Safe from any thread.
void hold_engine(const platform::SharedLibrary& library);

// Makes sure the process, however it exits, ends the held engines before the
// client library's own exit handlers run: those shut the engine down too, and
// with its providers still held they wait for them for ever. Exit handlers
// run in reverse order of registration and the library's plugins register
// theirs as they are loaded, during any analysis; so call it after each use
// of a client library. Safe from any thread.
void end_engines_first_at_exit();

// The threads a call into the engine may leave running: take this before the
// call and hand it to note_engine_threads after it.
using ThreadsBefore = std::vector<int>;
ThreadsBefore threads_before_engine_call();

// Takes note of the threads started since `before`, for shut_down_engines to
// wait for. Safe from any thread.
void note_engine_threads(const ThreadsBefore& before);

// Ends the engine of every client library held so far, in order: gives back
// the providers, then shuts the engine down the way the library documents it
// (attachments, services, the engine's threads and its files in the lock
// folder) while everything is still in place; the process can then exit
// without the library's own exit handlers tearing the engine down under
// threads that still run. The engine's shutdown does not wait for a
// statistics thread that has finished its service but not yet told the
// engine so, and that thread touches the engine's globals on its way out: the
// noted threads are waited for too, a few seconds at most. An engine that
// does not end, or not within seconds, ends the process with `exit_code`
// instead. Call once, at the end, when no call into a client library runs or
// will start.
void shut_down_engines(int exit_code);

}  // namespace kestrune::fbapi
