#pragma once

// The engine's life in this process, the embedded one in the client library
// and any other the library loads:
// 1. Loaded and held: load_fbclient holds the engine of the library it keeps
//    (hold_engine), so an idle engine is never unloaded under a process that
//    will analyse again; the library stays mapped until the process ends.
// 2. Used: each call that starts the engine's work (an attachment, a
//    service start) is made through engine_call; after each use of a client
//    the process's exit handler is put ahead of the library's again
//    (end_engines_first_at_exit, from FbClient).
// 3. Ended in order by run_process, once no run is live: shut_down_engines
//    gives back the providers, shuts each engine down and waits for the
//    threads its calls left running, within seconds or the process ends
//    without them.
// 4. A process that ends while a run is live ends with _Exit: an orderly end
//    would tear the engine down under the run.
// 5. Any other way out (exit() from a library) ends the engines from the
//    exit handler, before the library's own handlers run.

#include <functional>

#include "platform/own_threads.hpp"
#include "platform/shared_library.hpp"

namespace kestrune::fbapi {

// Keeps the engine of a client library in service until shut_down_engines:
// holds its database providers and takes note of its shutdown call. Does it
// once per library, however often the library is loaded; a library without a
// shutdown call is left as it is. Memory that runs out fails it (bad_alloc)
// only before the engine is loaded: an engine it loaded is always ended by
// shut_down_engines, held or not. Safe from any thread.
void hold_engine(const platform::SharedLibrary& library);

// What a call that starts the engine's work leaves running besides its result.
enum class EngineWork {
  // The library's and the engine's own threads, which last as long as they do.
  attachment,
  // A service thread, which may outlive its service and the engine's own end.
  service,
};

// Makes `call`, a call into a client library that starts the engine's work,
// with what such a call needs around it: the engine takes SIGINT and SIGTERM
// for itself when it starts, so the process's own handling is put back after
// the call; and the threads a service call left running are noted, for
// shut_down_engines to wait for. Answers those threads (none for an
// attachment, nor for a service that runs in a server). Safe from any thread.
platform::ThreadIds engine_call(EngineWork work, const std::function<void()>& call);

// Makes sure the process, however it exits, ends the held engines before the
// client library's own exit handlers run: those shut the engine down too, and
// with its providers still held they wait for them for ever. Exit handlers
// run in reverse order of registration and the library's plugins register
// theirs as they are loaded, during any analysis; so call it after each use
// of a client library. Safe from any thread.
void end_engines_first_at_exit() noexcept;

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
// instead. Allocates nothing, so it holds when memory has run out. Call once,
// at the end, when no call into a client library runs or will start.
void shut_down_engines(int exit_code) noexcept;

}  // namespace kestrune::fbapi
