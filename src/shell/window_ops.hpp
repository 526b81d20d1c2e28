#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrune::shell {

// Runs one "window.*" operation on the window; the answer is JSON text.
// Grants are checked before this is called.
std::expected<std::string, std::string> run_window_operation(GtkWindow* window, std::string_view operation,
                                                             const nlohmann::json& args);

}  // namespace kestrune::shell
