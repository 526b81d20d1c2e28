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

// Refuses, before the engine opens it, a local database that would hang the
// engine or make it spin: its first file or any continuation file that is not
// a regular file (check_database_file), or a first file whose header page
// check_header_page refuses. A file that cannot be read is left to the engine.
// Otherwise gives its files as database_files does, from the same reading.
std::expected<std::vector<std::string>, std::string> check_local_database(const std::string& path);

// Every file of the database whose first file is `path`: that file, then the
// continuation files its header pages name, in page order. A continuation
// file that cannot be read ends the list, itself included. Fails for a
// continuation file that is not a regular file, with "{path}: arquivo de
// continuação indicado no cabeçalho: " and check_database_file's text for the
// name as the header holds it.
std::expected<std::vector<std::string>, std::string> database_files(const std::string& path);

}  // namespace kestrune::analysis
