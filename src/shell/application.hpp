#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "shell/app_config.hpp"
#include "shell/bridge_types.hpp"

namespace kestrune::shell {

// Handles one application command; returns false, leaving the call
// unanswered, for a name it does not know.
using CommandHandler = std::function<bool(CommandCall)>;

class Builder {
 public:
  // Offers the open-file, save-file and message dialogs to the page.
  Builder& plugin_dialogs() {
    m_dialogs = true;
    return *this;
  }
  Builder& invoke_handler(CommandHandler handler) {
    m_handler = std::move(handler);
    return *this;
  }
  // Called when the page is loaded again because its process ended: whatever
  // the page that is gone had asked for is of no more use.
  Builder& on_page_reload(std::function<void()> handler) {
    m_page_reload = std::move(handler);
    return *this;
  }
  bool dialogs() const { return m_dialogs; }
  const CommandHandler& handler() const { return m_handler; }
  const std::function<void()>& page_reload() const { return m_page_reload; }

 private:
  bool m_dialogs = false;
  CommandHandler m_handler;
  std::function<void()> m_page_reload;
};

struct PixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};

// Everything the window needs, fixed before the application exists.
struct AppContext {
  AppConfig config;
  std::span<const EmbeddedFile> pages;
  std::unique_ptr<GdkPixbuf, PixbufUnref> icon;  // empty when the icon cannot be read
};

// Reads the window icon from the embedded "/icon.png"; needs no display.
AppContext build_app_context(AppConfig config, std::span<const EmbeddedFile> pages,
                             std::span<const EmbeddedFile> icon_files);

class Application {
 public:
  // Fails with the description of what kept the window from starting (no
  // display, for one). Creates the window and starts loading the page.
  static std::expected<std::unique_ptr<Application>, std::string> build(Builder builder, AppContext context);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  void show();
  // Shows the window and runs the event loop until the window closes.
  // 0 after a normal close, 1 when the page's process kept ending: the page
  // is loaded again each time its process ends, a few times in a short
  // while at most.
  int run();

  GtkWindow* window() const;
  WebKitWebView* view() const;

  struct State;

 private:
  explicit Application(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

}  // namespace kestrune::shell
