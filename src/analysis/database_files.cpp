#include "analysis/database_files.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

#include "analysis/header_page.hpp"
#include "platform/file_system.hpp"
#include "platform/sequential_file.hpp"

namespace kestrune::analysis {
namespace {

// The start of a regular file, up to the largest page; none when it is not
// one or cannot be read. Anything else could block the open.
std::optional<std::vector<std::byte>> first_page(const std::string& path) {
  if (platform::path_kind(path) != platform::PathKind::regular_file) return std::nullopt;
  auto file = platform::SequentialFile::open(path);
  if (!file) return std::nullopt;
  std::vector<std::byte> bytes(k_largest_page_size);
  const auto filled = file->fill(bytes);
  if (!filled) return std::nullopt;
  bytes.resize(*filled);
  return bytes;
}

// A continuation file is opened by the engine as the first one is, so it is
// refused for the same reasons; the text names the database the user gave,
// since the continuation's name comes from its header, not from the user.
std::expected<void, std::string> check_continuation_file(const std::string& database,
                                                         const std::string& name) {
  std::string_view what;
  switch (platform::path_kind(name)) {
    case platform::PathKind::folder:
      what = "é uma pasta, não um arquivo de banco de dados";
      break;
    case platform::PathKind::other:
      what = "não é um arquivo comum (FIFO, dispositivo ou socket)";
      break;
    case platform::PathKind::link_loop:
      what = "leva a um laço de links simbólicos";
      break;
    case platform::PathKind::regular_file:
    case platform::PathKind::not_known:
      return {};
  }
  return std::unexpected(fmt::format("{}: o arquivo de continuação {} indicado no cabeçalho {}",
                                     database, name, what));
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
    if (auto refused = check_continuation_file(path, *next); !refused)
      return std::unexpected(std::move(refused.error()));
    files.push_back(*next);
    const auto page = first_page(*next);
    if (!page) break;
    next = continuation_file(*page, ods);
  }
  return files;
}

}  // namespace

std::expected<void, std::string> check_database_file(const std::string& path) {
  switch (platform::path_kind(path)) {
    case platform::PathKind::folder:
      return std::unexpected(
          fmt::format("{}: é uma pasta, não um arquivo de banco de dados", path));
    case platform::PathKind::other:
      return std::unexpected(
          fmt::format("{}: não é um arquivo comum (FIFO, dispositivo ou socket)", path));
    case platform::PathKind::link_loop:
      return std::unexpected(fmt::format("{}: laço de links simbólicos", path));
    case platform::PathKind::regular_file:
    case platform::PathKind::not_known:
      break;
  }
  return {};
}

std::expected<std::vector<std::string>, std::string> check_local_database(const std::string& path) {
  if (auto refused = check_database_file(path); !refused)
    return std::unexpected(std::move(refused.error()));
  const auto first = first_page(path);
  if (first) {
    if (auto refused = check_header_page(*first, path); !refused)
      return std::unexpected(std::move(refused.error()));
  }
  return files_from(path, first);
}

std::expected<std::vector<std::string>, std::string> database_files(const std::string& path) {
  return files_from(path, first_page(path));
}

}  // namespace kestrune::analysis
