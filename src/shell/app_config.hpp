#pragma once

// The build-time description of the application: plain data, no GTK.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::shell {

// A file built into the executable, Brotli-compressed, served from memory.
struct EmbeddedFile {
  std::string_view path;  // with a leading "/"
  std::span<const unsigned char> compressed;
  std::size_t size = 0;  // once decompressed
};

struct WindowConfig {
  std::string label;
  std::string title;
  std::string page;  // inside the embedded page files, without the leading "/"
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool decorated = true;
  bool resizable = true;
  bool centred = true;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string short_name;
  std::string description;
  WindowConfig window;
  // Page-API operations the window's page may call (see permissions.hpp).
  std::vector<std::string> granted;
};

}  // namespace kestrune::shell
