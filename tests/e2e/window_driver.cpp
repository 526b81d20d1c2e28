#include "window_driver.hpp"

#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/analyze_command.hpp"
#include "app/kestrune_app_config.hpp"
#include "shell/page_files.hpp"

namespace kestrune::e2e {

namespace {

struct ScriptState {
  bool done = false;
  ScriptResult result;
};

void on_script_finished(GObject* source, GAsyncResult* async, gpointer data) {
  auto* state = static_cast<ScriptState*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), async, &error);
  if (value) {
    gchar* json = jsc_value_to_json(value, 0);
    state->result.ok = true;
    state->result.value = json ? nlohmann::json::parse(json, nullptr, false) : nlohmann::json();
    g_free(json);
    g_object_unref(value);
  } else {
    state->result.error = error ? error->message : "?";
    if (error) g_error_free(error);
  }
  state->done = true;
}

}  // namespace

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE))
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void pump_for(std::chrono::milliseconds span) {
  pump_until([] { return false; }, span);
}

ScriptResult run_script(WebKitWebView* view, const std::string& body) {
  ScriptState state;
  webkit_web_view_call_async_javascript_function(view, body.c_str(),
                                                 static_cast<gssize>(body.size()), nullptr, nullptr,
                                                 nullptr, nullptr, on_script_finished, &state);
  if (!pump_until([&state] { return state.done; }, std::chrono::seconds(20))) {
    // The callback still points at `state`: wait it out rather than leave it dangling.
    pump_until([&state] { return state.done; }, std::chrono::minutes(5));
    state.result.ok = false;
    state.result.error = "script timed out";
  }
  return state.result;
}

namespace {

std::unique_ptr<shell::Application>& app_slot() {
  static std::unique_ptr<shell::Application> app;
  return app;
}

constexpr std::chrono::minutes k_page_load_limit{1};

[[noreturn]] void give_up(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::abort();
}

std::unique_ptr<shell::Application> start_window_app() {
  shell::Builder builder;
  builder.plugin_dialogs()
      .invoke_handler([deps = window_setup().deps](shell::CommandCall call) {
        return app::invoke_router(deps, std::move(call));
      })
      .on_page_reload(app::cancel_running_analysis);
  auto context = shell::build_app_context(app::kestrune_app_config(), generated::page_files(),
                                          generated::icon_files());
  auto built = shell::Application::build(std::move(builder), std::move(context));
  // Every test drives this one window: without it none can run, so the
  // process ends here, saying why.
  if (!built) give_up("window did not start: " + built.error());
  (*built)->show();
  WebKitWebView* view = (*built)->view();
  // The web view starts processes of its own first, which takes long on a
  // machine busy with the other tests.
  const bool loaded = pump_until(
      [view] {
        return !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view) != nullptr;
      },
      k_page_load_limit);
  if (!loaded) give_up("the page did not load within a minute");
  if (!wait_for_page_ready(view, k_page_load_limit))
    give_up("the page did not get ready within a minute");
  return std::move(*built);
}

}  // namespace

bool wait_for_page_ready(WebKitWebView* view, std::chrono::milliseconds limit) {
  const std::string condition = window_setup().page_ready;
  return pump_until(
      [&] {
        const auto ready = run_script(view, condition);
        return ready.ok && ready.value == true;
      },
      limit);
}

shell::Application& window_app() {
  auto& app = app_slot();
  if (!app) app = start_window_app();
  return *app;
}

namespace {

struct ChildProcess {
  int pid = 0;
  std::string name;  // as the system keeps it, cut to 15 characters
};

// The processes started by this one that still run (not zombies).
std::vector<ChildProcess> own_children() {
  std::vector<ChildProcess> children;
  const std::string parent = std::to_string(::getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid …": the name may hold blanks, its ")" ends it.
    const auto name_start = line.find('(');
    const auto name_end = line.rfind(')');
    if (name_start == std::string::npos || name_end == std::string::npos) continue;
    std::istringstream rest(line.substr(name_end + 1));
    std::string state;
    std::string ppid;
    rest >> state >> ppid;
    if (ppid == parent && state != "Z") {
      children.push_back({std::atoi(line.c_str()), line.substr(name_start + 1, name_end - name_start - 1)});
    }
  }
  return children;
}

// The web view's own processes end some time after their window.
bool own_child_runs() { return !own_children().empty(); }

}  // namespace

int page_process_id() {
  for (const auto& child : own_children()) {
    if (child.name == "WebKitWebProces") return child.pid;
  }
  return 0;
}

int abort_page_process() {
  const int pid = page_process_id();
  if (pid == 0) return 0;
  constexpr rlimit no_core{0, 0};
  ::prlimit(pid, RLIMIT_CORE, &no_core, nullptr);
  return ::kill(pid, SIGABRT) == 0 ? pid : 0;
}

void close_window_app() {
  app_slot().reset();
  // As at a real restart, the next window starts once the last one's web
  // processes have ended and written what they keep (local storage).
  pump_until([] { return !own_child_runs(); }, std::chrono::seconds(10));
  pump_for(std::chrono::milliseconds(100));
}

std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  std::size_t read = 0;
  while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    out.append(buffer.data(), read);
  return pclose(pipe) == 0 ? out : std::string();
}

std::string artifact_dir() {
  const char* dir = std::getenv("KESTRUNE_ARTIFACTS");
  std::string path = dir && *dir ? dir : "test-artifacts";
  std::filesystem::create_directories(path);
  return path;
}

std::string save_screenshot(const std::string& name) {
  // Two animation frames: the page has laid out and painted what changed.
  run_script(window_app().view(), R"(
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return true;)");
  pump_for(std::chrono::milliseconds(150));
  const auto path = fmt::format("{}/{}.png", artifact_dir(), name);
  std::filesystem::remove(path);
  const auto command =
      fmt::format("import -window {} '{}'", x11_window_id(window_app().window()), path);
  // The window keeps being served while the picture is taken.
  std::atomic<bool> done{false};
  std::thread capture([&] {
    command_output(command);
    done = true;
  });
  pump_until([&] { return done.load(); }, std::chrono::seconds(20));
  capture.join();
  return std::filesystem::exists(path) ? path : std::string();
}

}  // namespace kestrune::e2e
