#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrune::platform {

// Full paths ("folder/name") of every entry of a folder, files included, in
// the order the system gives them; none when the folder cannot be listed.
std::optional<std::vector<std::string>> list_folder(const std::string& folder);

// Whether the path's metadata can be read, following symbolic links.
bool metadata_readable(const std::string& path);

// What a path names, links followed.
enum class PathKind {
  regular_file,
  folder,
  other,      // a FIFO, a device or a socket
  link_loop,  // symbolic links that lead back to themselves, or too many of them
  not_known,  // missing, or its metadata cannot be read
};

PathKind path_kind(const std::string& path);

}  // namespace kestrune::platform
