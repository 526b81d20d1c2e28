/*
 * Helpers for serving the embedded pages. They map an application URI to a path, find that path
 * among the embedded files, and decompress a file's Brotli data to its exact stored size. They
 * also choose a content type by file extension.
 */
#include "shell/page_files.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include <fmt/format.h>

namespace kestrune::shell {

std::optional<std::string> app_page_path(std::string_view uri) {
  const auto prefix = fmt::format("{}/", k_app_origin);
  if (!uri.starts_with(prefix)) return std::nullopt;
  auto path = uri.substr(prefix.size() - 1);
  path = path.substr(0, path.find_first_of("?#"));
  return std::string(path);
}

const EmbeddedFile* find_embedded(std::span<const EmbeddedFile> files, std::string_view path) {
  // Linear search; the first file with an equal path wins.
  const auto found = std::ranges::find(files, path, &EmbeddedFile::path);
  return found == files.end() ? nullptr : &*found;
}

std::expected<std::string, std::string> decompress(const EmbeddedFile& file) {
  // The output buffer has the declared size, and decoded is both the room given and the count
  // written.
  std::string out(file.size, '\0');
  std::size_t decoded = out.size();
  const auto result =
      BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &decoded,
                              reinterpret_cast<std::uint8_t*>(out.data()));
  // A result of any other length also counts as damaged.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size) {
    return std::unexpected(fmt::format("arquivo embutido danificado: {}", file.path));
  }
  return out;
}

std::string_view content_type(std::string_view path) {
  struct Type {
    std::string_view extension;
    std::string_view type;
  };
  constexpr Type types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
  };
  for (const auto& t : types) {
    // Suffix match is case-sensitive, so "app.JS" gets application/octet-stream.
    if (path.ends_with(t.extension)) return t.type;
  }
  return "application/octet-stream";
}

}  // namespace kestrune::shell
