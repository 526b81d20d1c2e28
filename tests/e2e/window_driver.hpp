#pragma once

// Drives the real window from inside the test process: the shell, the bridge
// and the page-API script are the program's own. Each test program chooses
// the router's dependencies and links the page it embeds (the program's page,
// or a small test page embedded the same way).

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/router.hpp"
#include "shell/application.hpp"

namespace kestrune::e2e {

// Runs the window's loop until `done` holds or `limit` passes; true if it held.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Lets the loop run for a while (for the window manager and the page).
void pump_for(std::chrono::milliseconds span);

struct ScriptResult {
  bool ok = false;
  nlohmann::json value;  // when ok
  std::string error;     // otherwise
};

// Runs `body` as an async function in the page's main world and waits for it.
ScriptResult run_script(WebKitWebView* view, const std::string& body);

// What a test program builds its window with; each test program defines
// window_setup() once.
struct WindowSetup {
  app::RouterDeps deps;
  // Body of an async page function that returns true once the page has
  // started (its script ran and set up its listeners).
  std::string page_ready;
};
WindowSetup window_setup();

// Waits until the page's start-up condition of window_setup() holds.
bool wait_for_page_ready(WebKitWebView* view, std::chrono::milliseconds limit = std::chrono::seconds(10));

// The window built like the program's, with window_setup()'s dependencies;
// one per test process, shown and with its page started.
shell::Application& window_app();

// Destroys the window and its web context, as when the program ends; the
// next window_app() starts a new one.
void close_window_app();

// The process id of the window's page process (the web view's own
// process that runs the page), or 0 while there is none.
int page_process_id();

// Ends the page process as a failed assertion in it would (SIGABRT), leaving
// no core file; returns the id of the process it ended, or 0 when there was none.
int abort_page_process();

// Output of a command line (for X11 tools), or empty when it failed.
std::string command_output(const std::string& command);

// The X server's id of the window.
unsigned long x11_window_id(GtkWindow* window);

// Where tests keep artifacts such as screenshots.
std::string artifact_dir();

// Saves what the X server shows of the window as ARTIFACT_DIR/NAME.png after
// the page has drawn its latest changes; returns the file's path, or empty
// when no picture was written.
std::string save_screenshot(const std::string& name);

}  // namespace kestrune::e2e
