#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace kestrune::shell {

// Every operation the page API offers besides the application's commands,
// which need no grant. A window's page may call only those it is granted.
inline constexpr std::string_view k_operations[] = {
    "event.listen",         "event.unlisten",       "dialog.open",        "dialog.save",
    "dialog.message",       "window.minimize",      "window.toggle_maximize", "window.close",
    "window.start_dragging", "window.is_maximized", "window.inner_size",  "window.outer_position",
    "window.title",         "window.set_title",     "window.set_size",
};

// Fails with the text the page's promise rejects with.
std::expected<void, std::string> check_grant(std::span<const std::string> granted, std::string_view operation);

}  // namespace kestrune::shell
