#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/app_config.hpp"

namespace kestrune::shell {

inline constexpr std::string_view k_app_scheme = "kestrune";
inline constexpr std::string_view k_app_origin = "kestrune://app";
// The query of the start page when it is loaded again after its process
// ended, so the page can tell the user.
inline constexpr std::string_view k_restarted_query = "restarted";

// The path inside the embedded pages ("/index.html") of a URI of the
// application's own origin; none for any other URI.
std::optional<std::string> app_page_path(std::string_view uri);

// Whether the URI belongs to the embedded page's origin.
inline bool is_app_uri(std::string_view uri) { return app_page_path(uri).has_value(); }

const EmbeddedFile* find_embedded(std::span<const EmbeddedFile> files, std::string_view path);

// The file's original bytes; fails when the stored data is damaged.
std::expected<std::string, std::string> decompress(const EmbeddedFile& file);

// Content type sent with a page file, from its extension.
std::string_view content_type(std::string_view path);

}  // namespace kestrune::shell

namespace kestrune::generated {

// Defined by the build step that embeds files into each executable.
std::span<const shell::EmbeddedFile> page_files();
std::span<const shell::EmbeddedFile> icon_files();

}  // namespace kestrune::generated
