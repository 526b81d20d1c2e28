#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/page_reply.hpp"

namespace kestrune::shell {

// Opens the "dialog.open", "dialog.save" or "dialog.message" dialog over the
// window; the reply is answered when the user closes it (a path, an array of
// paths for a multiple open, or null when cancelled).
void show_dialog(GtkWindow* parent, std::string_view operation, const nlohmann::json& args,
                 std::shared_ptr<PageReply> reply);

}  // namespace kestrune::shell
