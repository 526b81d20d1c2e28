#pragma once

namespace kestrune::platform {

// Makes the process's character type UTF-8 ("C.UTF-8") unless it already is.
// The Firebird client turns file names, user names and passwords into the
// character set of the process's character type, and it settles that set at
// its first use, for the life of the process: under "C" every non-ASCII name
// fails. Call it on the main thread at start, before the client library is
// loaded, and again after anything that resets the locale from the
// environment (GTK's start).
void use_utf8_character_type();

// Whether the process's character type is UTF-8 now.
bool character_type_is_utf8();

}  // namespace kestrune::platform
