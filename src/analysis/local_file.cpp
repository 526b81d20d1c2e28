#include "analysis/local_file.hpp"

#include <fmt/core.h>

#include <vector>

#include "analysis/database_files.hpp"
#include "analysis/report_progress.hpp"
#include "platform/file_system.hpp"
#include "platform/sequential_file.hpp"
#include "unicode/utf8_text.hpp"

namespace kestrune::analysis {

std::optional<std::string> choose_local_file(const std::optional<std::string>& host_file,
                                             bool database_has_host,
                                             std::string_view database_path) {
  if (host_file) {
    const std::string_view chosen = unicode::trim_unicode_space(*host_file);
    if (!chosen.empty()) return std::string(chosen);
  }
  if (database_has_host) return std::nullopt;
  return std::string(database_path);
}

std::expected<void, std::string> check_database_file(const std::string& path) {
  return platform::refuse_other_than_file(path, "arquivo de banco de dados");
}

std::expected<LocalFileOutcome, std::string> run_local_file_step(
    const std::optional<std::string>& local_file, bool census, std::uint64_t page_size,
    const ProgressSink& sink, const CensusTuning& tuning) {
  LocalFileOutcome outcome;
  std::vector<std::string> files;
  if (local_file) {
    auto listed = database_files(*local_file);
    if (!listed) return std::unexpected(std::move(listed.error()));
    files = std::move(*listed);
  }
  // The size of every file, or none when one of them is out of reach.
  std::optional<std::uint64_t> total =
      files.empty() ? std::nullopt : std::optional<std::uint64_t>(0);
  for (const std::string& file : files) {
    const auto length = platform::file_length(file);
    if (!length) {
      total.reset();
      break;
    }
    *total += *length;
  }
  if (!total) {
    if (census)
      report_progress(sink, "census", "Censo de páginas ignorado: arquivo não acessível localmente",
                      false);
    return outcome;
  }
  outcome.fileSize = total;
  if (!census) return outcome;

  std::vector<platform::SequentialFile> opened;
  for (const std::string& file : files) {
    auto input = platform::SequentialFile::open(file);
    if (!input) return std::unexpected(fmt::format("{}: {}", file, input.error()));
    opened.push_back(std::move(*input));
  }
  auto counted = run_census(std::move(opened), page_size, outcome.fileSize, sink, tuning);
  if (!counted) return std::unexpected(std::move(counted.error()));
  outcome.census = std::move(*counted);
  return outcome;
}

}  // namespace kestrune::analysis
