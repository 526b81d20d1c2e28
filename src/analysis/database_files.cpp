#include "analysis/database_files.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstddef>
#include <optional>

#include "analysis/header_page.hpp"
#include "platform/file_system.hpp"
#include "platform/sequential_file.hpp"

namespace kestrune::analysis {
namespace {

// The start of a regular file, as much as check_header_page looks at; none
// when it is not one or cannot be read. Anything else could block the open.
std::optional<std::vector<std::byte>> file_start(const std::string& path) {
  if (platform::path_kind(path) != platform::PathKind::regular_file) return std::nullopt;
  auto file = platform::SequentialFile::open(path);
  if (!file) return std::nullopt;
  std::vector<std::byte> bytes(k_header_check_bytes);
  const auto filled = file->fill(bytes);
  if (!filled) return std::nullopt;
  bytes.resize(*filled);
  return bytes;
}

// The files that follow `path`, whose first page is `first` (none when it
// cannot be read).
std::expected<std::vector<std::string>, std::string> files_from(
    const std::string& path, const std::optional<std::vector<std::byte>>& first) {
  std::vector<std::string> files{path};
  if (!first) return files;
  const std::uint16_t ods = ods_version(*first);
  auto next = continuation_file(*first, ods);
  // Each file's header page names the next one; a name met twice would loop.
  while (next && std::ranges::find(files, *next) == files.end()) {
    // Opened by the engine as the first file is, so refused for the same
    // reasons; the text names the database the user gave, since this name
    // comes from a header.
    if (auto refused = check_database_file(*next); !refused)
      return std::unexpected(fmt::format("{}: arquivo de continuação indicado no cabeçalho: {}",
                                         path, refused.error()));
    files.push_back(*next);
    const auto page = file_start(*next);
    if (!page) break;
    next = continuation_file(*page, ods);
  }
  return files;
}

}  // namespace

std::expected<void, std::string> check_database_file(const std::string& path) {
  return platform::refuse_other_than_file(path, "arquivo de banco de dados");
}

std::expected<std::vector<std::string>, std::string> check_local_database(const std::string& path) {
  if (auto refused = check_database_file(path); !refused)
    return std::unexpected(std::move(refused.error()));
  const auto first = file_start(path);
  if (first) {
    if (auto refused = check_header_page(*first, path); !refused)
      return std::unexpected(std::move(refused.error()));
  }
  return files_from(path, first);
}

std::expected<std::vector<std::string>, std::string> database_files(const std::string& path) {
  return files_from(path, file_start(path));
}

}  // namespace kestrune::analysis
