/*
 * End-to-end tests of the real window, driven two ways: from outside through X11 tools (xwininfo,
 * xprop, xdotool) and from inside through scripts run in the page. They check geometry, locale,
 * the bridge's commands and error texts, origin refusals, drag and resize regions, native dialogs
 * and local storage. Every test uses the one window that window_app() starts on first use, so
 * tests that move or resize it put it back at their end, and later tests rely on its 1240 × 800
 * size. External commands run on a thread while the main thread pumps the window's loop, so the
 * window keeps answering.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <clocale>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <atomic>

#include <fmt/format.h>

#include "window_driver.hpp"

namespace {

using kestrune::e2e::command_output;
using kestrune::e2e::pump_for;
using kestrune::e2e::pump_until;
using kestrune::e2e::run_script;
using kestrune::e2e::window_app;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What run_e2e.sh sets up (a window manager, the pt_BR locale) may be missing
// when the tests are run by hand; under CI a missing piece is a failure.
#define E2E_REQUIRE(condition, what)                                          \
  do {                                                                        \
    if (!(condition)) {                                                       \
      const char* ci = std::getenv("CI");                                     \
      if (ci && std::string_view(ci) == "true") FAIL() << what << " (required under CI)"; \
      GTEST_SKIP() << what;                                                   \
    }                                                                         \
  } while (0)

// The X screen the tests expect; the centring and maximize checks compare against it, so the
// display must be set up at exactly this size.
constexpr int k_screen_width = 1600;
constexpr int k_screen_height = 1000;

// Calling window_app() here starts the shared window if no test has yet.
unsigned long window_xid() {
  return kestrune::e2e::x11_window_id(window_app().window());
}

// A field left at -1 means its line was not found in xwininfo's output, including when the command
// failed and gave no output.
struct Geometry {
  int x = -1;
  int y = -1;
  int width = -1;
  int height = -1;
};

// What the X server says, not what GTK believes.
Geometry x_geometry() {
  // Each regex takes its field's first match; "Absolute upper-left" values may be negative when
  // the window sits partly off screen, while sizes are digits only.
  const auto info = command_output(fmt::format("xwininfo -id {}", window_xid()));
  Geometry g;
  std::smatch m;
  if (std::regex_search(info, m, std::regex(R"(Absolute upper-left X:\s+(-?\d+))"))) g.x = std::stoi(m[1]);
  if (std::regex_search(info, m, std::regex(R"(Absolute upper-left Y:\s+(-?\d+))"))) g.y = std::stoi(m[1]);
  if (std::regex_search(info, m, std::regex(R"(Width:\s+(\d+))"))) g.width = std::stoi(m[1]);
  if (std::regex_search(info, m, std::regex(R"(Height:\s+(\d+))"))) g.height = std::stoi(m[1]);
  return g;
}

// An empty folder of this test process's own under the temporary folder:
// copies of the suite may run side by side.
fs::path own_temp_folder(const std::string& name) {
  // The process id keeps parallel copies apart; remove_all clears whatever an earlier process with
  // the same id left behind.
  const auto dir = fs::temp_directory_path() / fmt::format("{}-{}", name, ::getpid());
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Input from xdotool while the window's loop keeps running, as with a real user.
void x_input(const std::string& arguments) {
  // The thread runs xdotool while this thread pumps the loop, so the window can handle the
  // injected events; without pumping, a command such as "windowactivate --sync" could wait on a
  // window that never answers. join() still waits if the 10 s limit passes, and the 300 ms after
  // it let the effects land.
  std::atomic<bool> done{false};
  std::thread input([&] {
    command_output("xdotool " + arguments);
    done = true;
  });
  pump_until([&] { return done.load(); }, 10s);
  input.join();
  pump_for(300ms);
}

// Raw xprop text for one property of the window, or empty when xprop failed.
std::string x_property(const char* name) {
  return command_output(fmt::format("xprop -id {} {}", window_xid(), name));
}

// A window manager is taken as running when the root window's _NET_SUPPORTING_WM_CHECK property
// names a window; xprop is run twice, once for each check.
bool window_manager_running() { return !command_output("xprop -root _NET_SUPPORTING_WM_CHECK").empty() &&
                                       command_output("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") !=
                                           std::string::npos; }

// Wraps an awaited call so that a rejection comes back as a value instead of failing run_script.
// Doubled braces are fmt escapes. E.g. a call that throws Error("x") yields {ok: false, isError:
// true, message: "x"}.
std::string invoke_script(const std::string& call) {
  return fmt::format(R"(
    try {{ return {{ok: true, value: await {}}}; }}
    catch (e) {{ return {{ok: false, isError: e instanceof Error, message: e.message}}; }})",
                     call);
}

// EXPECT rather than ASSERT: a failed script is reported but the caller still gets the (then null)
// value and carries on.
nlohmann::json page_call(const std::string& call) {
  const auto result = run_script(window_app().view(), invoke_script(call));
  EXPECT_TRUE(result.ok) << result.error;
  return result.value;
}

// The defaults are the opposite of what is expected, so a missing key fails: "ok" defaults to true
// and "isError" to false.
void expect_rejected(const std::string& call, const std::string& message) {
  SCOPED_TRACE(call);
  const auto answer = page_call(call);
  EXPECT_EQ(answer.value("ok", true), false) << answer.dump();
  EXPECT_EQ(answer.value("isError", false), true) << "rejected with an Error";
  EXPECT_EQ(answer.value("message", std::string()), message);
}

// Centring on the 1600 × 1000 screen gives x = (1600 − 1240) / 2 = 180 and y = (1000 − 800) / 2 =
// 100. The icon check requires xprop's output to begin with the first icon's width and height, 256
// and 256.
TEST(Window, OpensFramelessCentredAtItsSizeWithTitleAndIcon) {
  window_app();
  pump_for(500ms);
  const auto g = x_geometry();
  EXPECT_EQ(g.width, 1240);
  EXPECT_EQ(g.height, 800);
  EXPECT_EQ(g.x, (k_screen_width - 1240) / 2);
  EXPECT_EQ(g.y, (k_screen_height - 800) / 2);
  EXPECT_NE(x_property("_NET_WM_NAME").find("\"Kestrune de tamanho\""), std::string::npos);
  EXPECT_EQ(x_property("-f _NET_WM_ICON 32c _NET_WM_ICON").find("_NET_WM_ICON(CARDINAL) = 256, 256, "), 0u)
      << "the 256 × 256 icon is set";
  // No system frame: the window manager adds no border or title bar.
  if (window_manager_running()) {
    EXPECT_NE(x_property("_NET_FRAME_EXTENTS").find("= 0, 0, 0, 0"), std::string::npos)
        << x_property("_NET_FRAME_EXTENTS");
  }
  const auto seen = run_script(window_app().view(), "return window.seen.shellAtStart;");
  ASSERT_TRUE(seen.ok) << seen.error;
  EXPECT_EQ(seen.value, true) << "the page object exists before the page's own script runs";

  // An empty path means no picture file was written.
  EXPECT_FALSE(kestrune::e2e::save_screenshot("window").empty());
}

// The program keeps the user's locale for time and messages but puts numbers back to C, so "%.1f"
// of 1.5 prints "1.5" and not the Brazilian "1,5".
TEST(Window, NumbersBackToTheCLocaleTheRestKept) {
  window_app();
  const char* lang = std::getenv("LANG");
  E2E_REQUIRE(lang && std::string_view(lang) == "pt_BR.UTF-8", "no pt_BR.UTF-8 locale to start from");
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_STREQ(std::setlocale(LC_TIME, nullptr), "pt_BR.UTF-8");
  EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "pt_BR.UTF-8");
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 1.5);
  EXPECT_STREQ(text, "1.5");
}

TEST(Window, MinimumSizeHoldsAndMaximizeToggles) {
  GtkWindow* window = window_app().window();
  // 600 × 400 is below the minimum, so X must report at least 1000 × 680; the xdotool resize
  // checks the same limit when the request goes through the window manager.
  gtk_window_resize(window, 600, 400);
  pump_for(500ms);
  auto g = x_geometry();
  EXPECT_GE(g.width, 1000);
  EXPECT_GE(g.height, 680);
  if (window_manager_running()) {
    x_input(fmt::format("windowsize {} 700 500", window_xid()));
    pump_for(500ms);
    g = x_geometry();
    EXPECT_GE(g.width, 1000);
    EXPECT_GE(g.height, 680);

    // The toggle goes through the page API; waiting for the width to reach the screen's width (at
    // most 3 s) gives the window manager time to apply it before the size and isMaximized() are
    // read.
    ASSERT_EQ(page_call("shell.window.toggleMaximize()")["ok"], true);
    pump_until([] { return x_geometry().width == k_screen_width; }, 3s);
    g = x_geometry();
    EXPECT_EQ(g.width, k_screen_width);
    EXPECT_EQ(g.height, k_screen_height);
    EXPECT_EQ(page_call("shell.window.isMaximized()")["value"], true);
    ASSERT_EQ(page_call("shell.window.toggleMaximize()")["ok"], true);
    pump_until([] { return x_geometry().width < k_screen_width; }, 3s);
    EXPECT_EQ(page_call("shell.window.isMaximized()")["value"], false);
  }
  // Back to 1240 × 800, which the grant and drag tests count on.
  gtk_window_resize(window, 1240, 800);
  pump_for(300ms);
}

// Any database other than "lenta" makes the scripted analysis send three progress events and
// return a report whose JSON keeps its keys in insertion order, so the key list is compared in
// order. "init" carries no percentage, which reaches the page as null.
TEST(Bridge, AnalyzeResolvesWithTheReportAfterItsProgressEvents) {
  const auto result = run_script(window_app().view(), R"(
    window.seen.progress.length = 0;
    const report = await window.shell.invoke('analyze', {params: {database: '/dados/banco.fdb'}});
    return {keys: Object.keys(report), report, progressBefore: [...window.seen.progress]};)");
  ASSERT_TRUE(result.ok) << result.error;
  const std::vector<std::string> keys = {"database", "fileSize", "pageSize", "header",        "census",   "tables",
                                         "indexes",  "blobs",    "blobsMeasured", "dup", "findings", "elapsedMs"};
  EXPECT_EQ(result.value["keys"].get<std::vector<std::string>>(), keys);
  EXPECT_EQ(result.value["report"]["database"], "/dados/banco.fdb");
  EXPECT_EQ(result.value["report"]["census"], nullptr);
  const auto expected_progress = nlohmann::json::parse(R"([
    {"msg": "Carregando a biblioteca", "pct": null, "stage": "init"},
    {"msg": "Lendo páginas", "pct": 50, "stage": "census"},
    {"msg": "Concluído", "pct": 100, "stage": "done"}])");
  EXPECT_EQ(result.value["progressBefore"], expected_progress)
      << "every event, in order, before the call resolves";
}

// The texts must match exactly: command names are matched with case and trailing blanks, so
// "Analyze" and "startup_db " are unknown commands. The "missing field" part comes from the
// scripted params_from_json.
TEST(Bridge, CommandErrorsRejectWithTheirExactText) {
  expect_rejected("shell.invoke('analyze', {})", "argumento `params` do comando `analyze` inválido: ausente");
  expect_rejected("shell.invoke('analyze', {params: {user: 'SYSDBA'}})",
                  "argumento `params` do comando `analyze` inválido: missing field `database`");
  expect_rejected("shell.invoke('Analyze', {params: {database: 'x'}})", "comando não encontrado: Analyze");
  expect_rejected("shell.invoke('startup_db ')", "comando não encontrado: startup_db ");
  expect_rejected("shell.invoke('save_text', {path: 'x'})",
                  "argumento `content` do comando `save_text` inválido: ausente");
}

// "lenta" sends one progress event and then checks for cancellation every 5 ms, for at most 2000
// checks (about 10 s). The script waits for that event before cancelling, so the cancel reaches a
// run already under way; cancel_analysis itself resolves with null.
TEST(Bridge, CancelDuringARunRejectsItWithCancelado) {
  const auto result = run_script(window_app().view(), R"(
    window.seen.progress.length = 0;
    const run = window.shell.invoke('analyze', {params: {database: 'lenta'}});
    while (window.seen.progress.length === 0) await new Promise((r) => setTimeout(r, 10));
    const cancelled = await window.shell.invoke('cancel_analysis');
    try { await run; return {cancelled, settled: 'resolved'}; }
    catch (e) { return {cancelled, settled: 'rejected', isError: e instanceof Error, message: e.message}; })");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value["cancelled"], nullptr);
  EXPECT_EQ(result.value["settled"], "rejected");
  EXPECT_EQ(result.value["isError"], true);
  EXPECT_EQ(result.value["message"], "cancelado");
}

// The file is filled with 300 bytes first, so an exact match proves the old content was replaced,
// not partly overwritten. The content mixes a byte order mark, CRLF line ends, quotes and accented
// UTF-8.
TEST(Bridge, SaveTextWritesTheExactBytes) {
  const auto dir = own_temp_folder("kestrune-e2e-save");
  const auto path = (dir / "tabela.csv").string();
  std::ofstream(path, std::ios::binary) << std::string(300, 'x');
  const std::string content = "\xEF\xBB\xBF" "Tabela;Páginas\r\n\"RH\";12\r\nação;0";
  // JSON dumps turn the path and content into valid JavaScript string literals, escapes included.
  const auto answer = page_call(fmt::format("shell.invoke('save_text', {{path: {}, content: {}}})",
                                            nlohmann::json(path).dump(), nlohmann::json(content).dump()));
  EXPECT_EQ(answer["ok"], true) << answer.dump();
  EXPECT_EQ(answer["value"], nullptr);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), content);

  // A path under a folder that does not exist must fail with ENOENT, reported as the path, the
  // system's message and the OS error number 2.
  const auto missing = (dir / "nao" / "x.csv").string();
  expect_rejected(fmt::format("shell.invoke('save_text', {{path: {}, content: 'a'}})", nlohmann::json(missing).dump()),
                  // the system's own text, in the user's language
                  missing + ": " + std::strerror(ENOENT) + " (os error 2)");
  fs::remove_all(dir);
}

// default_fbclient answers "" because the scripted dependencies offer no client library
// candidates; cancel_analysis answers null when nothing runs.
TEST(Bridge, SmallCommandsAnswer) {
  EXPECT_EQ(page_call("shell.invoke('default_fbclient')")["value"], "");
  // The test launcher passes one positional argument after its options.
  EXPECT_EQ(page_call("shell.invoke('startup_db', {})")["value"], "inicial.fdb");
  EXPECT_EQ(page_call("shell.invoke('cancel_analysis')")["value"], nullptr);
}

// Both refused operations must leave the window as it was; innerSize() is granted and answers the
// size that earlier tests restored.
TEST(Grants, WindowOperationsOutsideTheGrantsAreRefused) {
  const std::string title = gtk_window_get_title(window_app().window());
  expect_rejected("shell.window.setTitle('outra')", "operação não permitida: window.set_title");
  expect_rejected("shell.window.setSize(200, 200)", "operação não permitida: window.set_size");
  pump_for(200ms);
  EXPECT_EQ(gtk_window_get_title(window_app().window()), title);
  EXPECT_EQ(x_geometry().width, 1240);
  const auto granted = page_call("shell.window.innerSize()");
  EXPECT_EQ(granted["value"], nlohmann::json({{"width", 1240}, {"height", 800}}));
}

// window.open must return null, the data: frame must be blocked or unreadable, and the final
// navigation must be refused; after 700 ms the view must still show the app page.
TEST(Origin, NavigationAwayAndNewWindowsAreRefused) {
  WebKitWebView* view = window_app().view();
  const std::string start = webkit_web_view_get_uri(view);
  ASSERT_EQ(start, "kestrune://app/index.html");
  const auto opened = run_script(view, R"(
    const other = window.open('http://127.0.0.1:9/', '_blank');
    const frame = document.createElement('iframe');
    frame.src = 'data:text/html,<p>fora</p>';
    document.body.appendChild(frame);
    await new Promise((r) => setTimeout(r, 300));
    let frameReadable = true;
    try { frameReadable = frame.contentDocument !== null && frame.contentDocument.body.textContent === 'fora'; }
    catch (e) { frameReadable = false; }
    frame.remove();
    location.href = 'http://127.0.0.1:9/fora.html';
    return {opened: other !== null, frameLoaded: frameReadable};)");
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_EQ(opened.value["opened"], false);
  EXPECT_EQ(opened.value["frameLoaded"], false);
  pump_for(700ms);
  EXPECT_EQ(std::string(webkit_web_view_get_uri(view)), start);
  EXPECT_EQ(page_call("shell.invoke('cancel_analysis')")["ok"], true) << "the page still works";
}

TEST(Origin, BridgeRefusesCallsFromAnotherPage) {
  WebKitWebView* view = window_app().view();
  // Let a foreign document in by switching the navigation guard off; the
  // bridge must refuse it on its own.
  const guint signal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
  // Matching by id and data blocks the "decide-policy" handlers connected with null data;
  // ASSERT_GT makes sure at least one, the navigation guard, was blocked.
  constexpr auto match = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA);
  const guint blocked = g_signal_handlers_block_matched(view, match, signal, 0, nullptr, nullptr, nullptr);
  ASSERT_GT(blocked, 0u);
  // The foreign page is loaded under a non-app URI, so only the bridge's own origin check stands
  // between it and the commands.
  webkit_web_view_load_html(view, "<p>fora</p>", "http://127.0.0.1:9/fora.html");
  pump_until([view] { return !webkit_web_view_is_loading(view); });
  ASSERT_STREQ(webkit_web_view_get_uri(view), "http://127.0.0.1:9/fora.html");
  // Posts straight to the "kestrune" message handler, bypassing the page API; both a command and a
  // window operation must be refused with the same text.
  const auto result = run_script(view, R"(
    const post = (m) => window.webkit.messageHandlers.kestrune.postMessage(JSON.stringify(m));
    const outcome = async (m) => { try { await post(m); return 'resolved'; } catch (e) { return e.message; } };
    return {command: await outcome({invoke: 'default_fbclient', args: {}}),
            operation: await outcome({op: 'window.minimize', args: {}})};)");
  // Unblocked before the result checks, so a failing check below still leaves the guard working.
  g_signal_handlers_unblock_matched(view, match, signal, 0, nullptr, nullptr, nullptr);
  ASSERT_TRUE(result.ok) << result.error;
  const std::string refusal = "chamada recusada: http://127.0.0.1:9/fora.html não é a página do aplicativo";
  EXPECT_EQ(result.value["command"], refusal);
  EXPECT_EQ(result.value["operation"], refusal);
  EXPECT_FALSE(gtk_window_is_maximized(window_app().window()));

  // Loads the app page again and waits until it is ready, so later tests find its listeners.
  webkit_web_view_load_uri(view, "kestrune://app/index.html");
  EXPECT_TRUE(kestrune::e2e::wait_for_page_ready(view));
}

// Offsets are relative to the window's top-left corner: (1220, 100) is in the page body, (1210,
// 20) is on the close button, (600, 20) is on the bare title bar. Only the last drag may move the
// window, by exactly the pointer's 120 × 60.
TEST(DragRegion, PressOnTheRegionMovesTheWindowButNotFromAButton) {
  E2E_REQUIRE(window_manager_running(), "moving a window needs a window manager");
  const auto before = x_geometry();
  const auto drag = [&](int x, int y) {
    x_input(fmt::format("mousemove {} {} mousedown 1", before.x + x, before.y + y));
    pump_for(300ms);
    x_input(fmt::format("mousemove {} {}", before.x + x + 120, before.y + y + 60));
    pump_for(300ms);
    x_input("mouseup 1");
    pump_for(300ms);
  };
  drag(1240 - 20, 100);  // in the page's body: nothing moves
  EXPECT_EQ(x_geometry().x, before.x);
  drag(1240 - 30, 20);  // on the close button inside the title bar
  EXPECT_EQ(x_geometry().x, before.x);
  drag(600, 20);  // on the title bar itself
  const auto after = x_geometry();
  EXPECT_EQ(after.x, before.x + 120);
  EXPECT_EQ(after.y, before.y + 60);

  // A quick click does not leave the window stuck to the pointer.
  x_input(fmt::format("mousemove {} {} click 1", after.x + 600, after.y + 20));
  pump_for(300ms);
  x_input(fmt::format("mousemove {} {}", after.x + 300, after.y + 300));
  pump_for(300ms);
  EXPECT_EQ(x_geometry().x, after.x);

  // Back to the starting position for the tests after this one.
  gtk_window_move(window_app().window(), before.x, before.y);
  pump_for(300ms);
}

TEST(DragRegion, DoubleClickTogglesMaximize) {
  E2E_REQUIRE(window_manager_running(), "maximizing needs a window manager");
  const auto before = x_geometry();
  // Two clicks 60 ms apart on the title bar; the second double click uses the maximized window's
  // own geometry, since its position has changed.
  x_input(fmt::format("mousemove {} {} click --repeat 2 --delay 60 1", before.x + 600, before.y + 20));
  EXPECT_TRUE(pump_until([] { return gtk_window_is_maximized(window_app().window()); }, 3s));
  const auto g = x_geometry();
  // Far enough apart in time that the page counts a new double click.
  pump_for(1500ms);
  x_input(fmt::format("mousemove {} {} click --repeat 2 --delay 60 1", g.x + 500, g.y + 20));
  EXPECT_TRUE(pump_until([] { return !gtk_window_is_maximized(window_app().window()); }, 3s));
  pump_for(300ms);
}

// Presses 2 px inside an edge. Right edge +100 gives 1340 wide; the corner adds 40 × 30, giving
// 1380 × 830; dragging 600 to the left would give 780, which the minimum holds at 1000.
TEST(EdgeResize, DraggingTheBorderResizesTheFramelessWindow) {
  E2E_REQUIRE(window_manager_running(), "resizing needs a window manager");
  const auto before = x_geometry();
  const auto drag = [](int from_x, int from_y, int dx, int dy) {
    x_input(fmt::format("mousemove {} {} mousedown 1", from_x, from_y));
    pump_for(300ms);
    x_input(fmt::format("mousemove {} {}", from_x + dx, from_y + dy));
    pump_for(300ms);
    x_input("mouseup 1");
    pump_for(400ms);
  };
  drag(before.x + before.width - 2, before.y + 400, 100, 0);  // right edge
  auto g = x_geometry();
  EXPECT_EQ(g.width, before.width + 100);
  EXPECT_EQ(g.height, before.height);
  drag(g.x + g.width - 2, g.y + g.height - 2, 40, 30);  // bottom-right corner
  g = x_geometry();
  EXPECT_EQ(g.width, before.width + 140);
  EXPECT_EQ(g.height, before.height + 30);
  drag(g.x + g.width - 2, g.y + 400, -600, 0);  // not below the minimum
  EXPECT_EQ(x_geometry().width, 1000);

  gtk_window_resize(window_app().window(), before.width, before.height);
  gtk_window_move(window_app().window(), before.x, before.y);
  pump_for(400ms);
}

}  // namespace

namespace {

// Waits for a dialog of the given title to be shown and returns its window id.
std::string wait_for_dialog(const std::string& title) {
  // The title goes into an anchored pattern inside single quotes, so titles used here must hold no
  // quote or regex characters. xdotool prints one id per line; the first is taken, or empty after
  // 10 s.
  std::string id;
  pump_until([&] {
    id = command_output(fmt::format("xdotool search --onlyvisible --name '^{}$'", title));
    return !id.empty();
  }, 10s);
  return id.substr(0, id.find('\n'));
}

// Polls window.pending until start_pending's handlers have stored an outcome; null when none
// arrives within 10 s.
nlohmann::json wait_for_pending() {
  nlohmann::json outcome;
  pump_until([&] {
    const auto pending = run_script(window_app().view(), "return window.pending ?? null;");
    if (pending.ok && !pending.value.is_null()) outcome = pending.value;
    return !outcome.is_null();
  }, 10s);
  return outcome;
}

// Clears window.pending first so an outcome left by the previous dialog is not taken for this one,
// then returns without awaiting the call, so the dialog can be driven while the promise waits.
void start_pending(const std::string& call) {
  const auto started = run_script(window_app().view(), fmt::format(R"(
    window.pending = null;
    {}.then((value) => {{ window.pending = {{ok: true, value}}; }},
            (error) => {{ window.pending = {{ok: false, message: error.message}}; }});
    return true;)", call));
  ASSERT_TRUE(started.ok) << started.error;
}

// Return accepts the save dialog's default path, so the answer is the target itself; Escape closes
// the open dialog and Return the message dialog, and both answer null.
TEST(Dialogs, SaveAnswersThePathOpenAndMessageAnswerNullWhenClosed) {
  E2E_REQUIRE(window_manager_running(), "dialogs need a window manager to take the keyboard");
  const auto dir = own_temp_folder("kestrune-e2e-dialog");
  const auto target = (dir / "tabelas.csv").string();

  start_pending(fmt::format("shell.dialog.save({{defaultPath: {}, title: 'Exportar CSV', "
                            "filters: [{{name: 'CSV', extensions: ['csv']}}]}})",
                            nlohmann::json(target).dump()));
  auto id = wait_for_dialog("Exportar CSV");
  ASSERT_FALSE(id.empty()) << "the save dialog opened";
  x_input(fmt::format("windowactivate --sync {} key --clearmodifiers Return", id));
  EXPECT_EQ(wait_for_pending(), nlohmann::json({{"ok", true}, {"value", target}}));

  start_pending("shell.dialog.open({multiple: false, directory: false, title: 'Abrir base', "
                "filters: [{name: 'Firebird', extensions: ['fdb', 'gdb']}]})");
  id = wait_for_dialog("Abrir base");
  ASSERT_FALSE(id.empty()) << "the open dialog opened";
  x_input(fmt::format("windowactivate --sync {} key --clearmodifiers Escape", id));
  EXPECT_EQ(wait_for_pending(), nlohmann::json({{"ok", true}, {"value", nullptr}}));

  start_pending("shell.dialog.message('Arquivo salvo.', {title: 'Aviso do teste', kind: 'info'})");
  id = wait_for_dialog("Aviso do teste");
  ASSERT_FALSE(id.empty()) << "the message dialog opened";
  x_input(fmt::format("windowactivate --sync {} key --clearmodifiers Return", id));
  EXPECT_EQ(wait_for_pending(), nlohmann::json({{"ok", true}, {"value", nullptr}}));
  fs::remove_all(dir);
}

TEST(Storage, LocalStorageSurvivesARestartAndNothingIsCached) {
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  // Stored in one window and read back in the next: close_window_app() waits for the web processes
  // to end, which writes local storage out.
  const auto stored = run_script(window_app().view(), R"(
    localStorage.setItem('kestrune.settings', JSON.stringify({user: 'SYSDBA', marker: 'guardado'}));
    return localStorage.getItem('kestrune.settings');)");
  ASSERT_TRUE(stored.ok) << stored.error;

  kestrune::e2e::close_window_app();
  const auto restored = run_script(window_app().view(), "return localStorage.getItem('kestrune.settings');");
  ASSERT_TRUE(restored.ok) << restored.error;
  EXPECT_EQ(restored.value, R"({"user":"SYSDBA","marker":"guardado"})");

  // A scan of the whole home folder for the test page's text shows its files never land on disk.
  EXPECT_FALSE(fs::exists(fs::path(home) / ".cache/kestrune"));
  // The page files come from memory: no copy of them lands anywhere.
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(home))) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes.find("Página de teste da janela"), std::string::npos) << entry.path();
  }
}

}  // namespace
