#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "analysis/census.hpp"
#include "analysis/progress.hpp"
#include "analysis/records.hpp"

namespace kestrune::analysis {

// What the run learns from the database file on this machine.
struct LocalFileOutcome {
  std::optional<std::uint64_t> fileSize;
  std::optional<Census> census;
};

// The files of the database to read on this machine: those of `host_file`
// when it is not blank (check_local_database, and its failures), otherwise
// `checked_files`, the files of the connection text's local database as
// check_local_database listed them (none when the text names a server).
std::expected<std::vector<std::string>, std::string> local_database_files(
    const std::optional<std::string>& host_file, std::vector<std::string> checked_files);

// Reads the size of the database's `files` (none: no local file) and, when
// `census` is set, counts their pages. A missing or unreachable file is no
// error: both results stay empty and, when the census was asked for, a note
// of stage "census" says so. Fails with "{path}: {system text}" when a file
// exists but cannot be opened, or with the census's own failure.
std::expected<LocalFileOutcome, std::string> run_local_file_step(
    const std::vector<std::string>& files, bool census, std::uint64_t page_size,
    const ProgressSink& sink, const CensusTuning& tuning = {});

}  // namespace kestrune::analysis
