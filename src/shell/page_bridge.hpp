#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/app_config.hpp"
#include "shell/bridge_types.hpp"
#include "shell/page_events.hpp"

namespace kestrune::shell {

using CommandHandler = std::function<bool(CommandCall)>;

struct BridgeTarget {
  GtkWindow* window;
  WebKitWebView* view;
  const AppConfig* config;
  bool dialogs;
  const CommandHandler* handler;
  std::shared_ptr<PageEvents> events;
};

// One message of the page API: {"invoke": name, "args": {...}} for an
// application command, {"op": name, "args": {...}} for a shell operation.
// The reply is always answered, now or later.
void handle_bridge_message(const BridgeTarget& target, JSCValue* message, WebKitScriptMessageReply* reply);

}  // namespace kestrune::shell
