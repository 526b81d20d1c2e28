#pragma once

#include "platform/shared_library.hpp"

namespace kestrune::fbapi {

// Takes note of the client library's own shutdown call, when it has one, for
// shut_down_engines. Safe from any thread.
void note_engine_shutdown(const platform::SharedLibrary& library);

// Ends the engine of every client library loaded so far, the way the library
// documents it (attachments, services, the engine's threads and its files in
// the lock folder), while everything is still in place; the process can then
// exit without the library's own exit handlers tearing the engine down under
// threads that still run. Call once, at the end, when no call into a client
// library runs or will start.
void shut_down_engines();

}  // namespace kestrune::fbapi
