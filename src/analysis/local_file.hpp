#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/census.hpp"
#include "analysis/progress.hpp"
#include "analysis/records.hpp"

namespace kestrune::analysis {

// What the run learns from the database file on this machine.
struct LocalFileOutcome {
  std::optional<std::uint64_t> fileSize;
  std::optional<Census> census;
};

// The database file to read on this machine: `host_file` when it is not blank,
// otherwise the path of the connection text when that names no host, otherwise
// none. `database_has_host` and `database_path` are the connection text split
// into host and path.
std::optional<std::string> choose_local_file(const std::optional<std::string>& host_file,
                                             bool database_has_host,
                                             std::string_view database_path);

// Refuses a local database path that names something other than a file: the
// engine would wait for ever on a FIFO and overflow its stack on a link loop,
// inside this process. Fails with "{path}: {what it is}". A path that names
// nothing passes, since the engine may know it as an alias.
std::expected<void, std::string> check_database_file(const std::string& path);

// Reads the size of `local_file` and, when `census` is set, counts its pages,
// with those of the continuation files its header names (database_files). A
// missing or unreachable file is no error: both results stay empty and, when
// the census was asked for, a note of stage "census" says so. Fails as
// database_files, with "{path}: {system text}" when a file exists but cannot
// be opened, or with the census's own failure.
std::expected<LocalFileOutcome, std::string> run_local_file_step(
    const std::optional<std::string>& local_file, bool census, std::uint64_t page_size,
    const ProgressSink& sink, const CensusTuning& tuning = {});

}  // namespace kestrune::analysis
