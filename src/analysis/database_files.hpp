#pragma once

#include <expected>
#include <string>
#include <vector>

namespace kestrune::analysis {

// Refuses a local database path that names something other than a file: the
// engine would wait for ever on a FIFO and overflow its stack on a link loop,
// inside this process. Fails with "{path}: {what it is}". A path that names
// nothing passes, since the engine may know it as an alias.
std::expected<void, std::string> check_database_file(const std::string& path);

// Every file of the local database whose first file is `path` (that file,
// then the continuation files its header pages name, in page order), after
// refusing what would hang the engine, make it spin or crash it, have it
// load code from elsewhere or read another file's pages as the database's:
// a file of the database that is not a regular file (check_database_file),
// a file shorter than a header, a continuation file given as the first, and
// a first file whose header page, or a continuation file or page it leads
// to, has a field that the engine follows before it looks at it and that
// would do so (check_header_fields). Fails with "{path}: …", naming the
// field. Only headers of the on-disk structures
// whose layout is known here are read; anything else, and a file that cannot
// be read or ends before the pages looked at, is left to the engine, as is a
// continuation file that cannot be read (the list ends with it).
std::expected<std::vector<std::string>, std::string> check_local_database(const std::string& path);

// check_local_database, for a database that the embedded engine will open in
// this process: also refuses a header whose page buffers need more memory
// than there is available now (check_engine_page_cache).
std::expected<std::vector<std::string>, std::string> check_embedded_database(
    const std::string& path);

}  // namespace kestrune::analysis
