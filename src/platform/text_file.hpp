#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace kestrune::platform {

// Creates or truncates the file at `path` and writes exactly `bytes`.
// Fails with "{system message} (os error {code})"; a file created or
// truncated before a failed write stays as it is.
std::expected<void, std::string> write_whole_file(const std::string& path, std::string_view bytes);

}  // namespace kestrune::platform
