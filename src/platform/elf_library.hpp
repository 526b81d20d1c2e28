#pragma once

#include <string>

namespace kestrune::platform {

// Whether the file at `path` can be mapped whole as a shared library of this
// program: an ELF file of the program's class, byte order and machine whose
// program header table and every loadable segment lie inside the file. The
// loader maps a segment past the end of a cut file (a half-copied install)
// without complaint, and the first read of it then kills the process with
// SIGBUS. The file is read, never mapped; one that cannot be opened or read,
// or that is no regular file, does not fit.
bool is_whole_library_for_this_machine(const std::string& path);

}  // namespace kestrune::platform
