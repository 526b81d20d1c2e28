#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::platform {

// Full paths ("folder/name") of every entry of a folder, files included, in
// the order the system gives them; none when the folder cannot be listed.
std::optional<std::vector<std::string>> list_folder(const std::string& folder);

// What a path names, links followed.
enum class PathKind {
  regular_file,
  folder,
  other,      // a FIFO, a device or a socket
  link_loop,  // symbolic links that lead back to themselves, or too many of them
  not_known,  // missing, or its metadata cannot be read
};

PathKind path_kind(const std::string& path);

// Refuses a path that names something other than a regular file, with
// "{path}: {what it is}"; a folder reads "é uma pasta, não um {file_noun}".
// Opening such a path may wait for ever (a FIFO) or never end (a link loop).
// A path that names nothing passes: its user says what a missing one means.
std::expected<void, std::string> refuse_other_than_file(const std::string& path,
                                                        std::string_view file_noun);

}  // namespace kestrune::platform
