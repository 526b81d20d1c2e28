/*
 * Lists a folder's entries as full paths, tells what kind of thing a path is by following its
 * links, and turns a path that is not a plain file into a message. refuse_other_than_file builds
 * on path_kind, and lets both regular files and paths whose kind cannot be found pass without a
 * message.
 */
#include <dirent.h>
#include <fmt/core.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "platform/file_system.hpp"

namespace kestrune::platform {

std::optional<std::vector<std::string>> list_folder(const std::string& folder) {
  // closedir runs on every return once the folder is open; a failed opendir leaves nothing to
  // close.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return std::nullopt;
  // A separator is added only when missing: "data" and "data/" both give "data/x" for an entry x.
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + '/';
  std::vector<std::string> entries;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back(prefix + std::string(name));
  }
  return entries;
}

PathKind path_kind(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a file counts as that file; only a loop of links is
  // told apart from the other failures.
  if (stat(path.c_str(), &info) != 0)
    return errno == ELOOP ? PathKind::link_loop : PathKind::not_known;
  if (S_ISREG(info.st_mode)) return PathKind::regular_file;
  if (S_ISDIR(info.st_mode)) return PathKind::folder;
  return PathKind::other;
}

std::expected<void, std::string> refuse_other_than_file(const std::string& path,
                                                        std::string_view file_noun) {
  switch (path_kind(path)) {
    case PathKind::folder:
      return std::unexpected(fmt::format("{}: é uma pasta, não um {}", path, file_noun));
    case PathKind::other:
      return std::unexpected(
          fmt::format("{}: não é um arquivo comum (FIFO, dispositivo ou socket)", path));
    case PathKind::link_loop:
      return std::unexpected(fmt::format("{}: laço de links simbólicos", path));
    case PathKind::regular_file:
    // A path whose kind could not be found passes like a regular file, with no message made for it
    // here.
    case PathKind::not_known:
      break;
  }
  return {};
}

}  // namespace kestrune::platform
