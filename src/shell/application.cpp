#include "shell/application.hpp"

#include <glib-unix.h>

#include <clocale>
#include <csignal>
#include <string>

#include <fmt/format.h>

#include "platform/character_type.hpp"
#include "platform/inherited_descriptors.hpp"
#include "platform/termination_signals.hpp"
#include "shell/edge_resize.hpp"
#include "shell/page_api_script.hpp"
#include "shell/page_bridge.hpp"
#include "shell/page_events.hpp"
#include "shell/page_files.hpp"
#include "shell/restart_budget.hpp"

namespace kestrune::shell {

struct Application::State {
  Builder builder;
  AppContext context;
  WebKitWebContext* web_context = nullptr;
  WebKitUserContentManager* content = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::shared_ptr<PageEvents> events;
  RestartBudget page_restarts{k_page_restarts, k_page_restart_span};
  int exit_code = 0;

  // A page process that keeps ending gets this many reloads in this span.
  static constexpr std::size_t k_page_restarts = 3;
  static constexpr std::chrono::seconds k_page_restart_span{60};
};

namespace {

using State = Application::State;

void load_page(const State& state, bool restarted) {
  auto uri = fmt::format("{}/{}", k_app_origin, state.context.config.window.page);
  if (restarted) uri += fmt::format("?{}", k_restarted_query);
  webkit_web_view_load_uri(state.view, uri.c_str());
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer data) {
  const auto* state = static_cast<State*>(data);
  const auto path = app_page_path(webkit_uri_scheme_request_get_uri(request));
  const EmbeddedFile* file = path ? find_embedded(state->context.pages, *path) : nullptr;
  auto fail = [request](const std::string& text) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  };
  if (!file) return fail(fmt::format("não encontrado: {}", webkit_uri_scheme_request_get_uri(request)));
  auto bytes = decompress(*file);
  if (!bytes) return fail(bytes.error());

  auto* owned = new std::string(std::move(*bytes));
  GBytes* gbytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(gbytes)));
  webkit_uri_scheme_response_set_content_type(response, std::string(content_type(file->path)).c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(gbytes);
}

// Only the embedded page may be shown, in this one view: any navigation
// elsewhere (a link, a script, a frame) and every new window is refused.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitURIRequest* request = webkit_navigation_action_get_request(
      webkit_navigation_policy_decision_get_navigation_action(navigation));
  if (is_app_uri(webkit_uri_request_get_uri(request))) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

gboolean refuse_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

std::string_view termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "falhou";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "excedeu o limite de memória";
    default:
      return "foi encerrado";
  }
}

// The window stays: a page process can end by a fault of its own or be ended
// by the system, and the user should not lose the window for it. The page
// starts afresh and says so.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* state = static_cast<State*>(data);
  if (!state->page_restarts.allow(RestartBudget::Clock::now())) {
    fmt::print(stderr, "o processo da página terminou ({}) mais de {} vezes em {} s; a janela foi fechada\n",
               termination_text(reason), state->page_restarts.limit(), State::k_page_restart_span.count());
    state->exit_code = 1;
    gtk_main_quit();
    return;
  }
  fmt::print(stderr, "o processo da página terminou ({}); a página foi carregada de novo\n",
             termination_text(reason));
  // Runs the page that is gone started may still report: not to the new page.
  state->events->detach();
  state->events = std::make_shared<PageEvents>(state->view);
  if (state->builder.page_reload()) state->builder.page_reload()();
  // Loading starts the new page process at once; it must not take the
  // database engine's open files with it.
  platform::keep_descriptors_from_new_programs();
  load_page(*state, true);
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* state = static_cast<State*>(data);
  handle_bridge_message(BridgeTarget{state->window, state->view, &state->context.config, state->builder.dialogs(),
                                     &state->builder.handler(), state->events},
                        value, reply);
  return TRUE;
}

WebKitWebsiteDataManager* new_data_manager(const std::string& short_name) {
  // Local storage (the form's settings) must survive a restart; everything is
  // kept in the one data folder so nothing lands in the cache folder.
  gchar* folder = g_build_filename(g_get_user_data_dir(), short_name.c_str(), nullptr);
  auto* manager = webkit_website_data_manager_new("base-data-directory", folder, "base-cache-directory", folder,
                                                  nullptr);
  g_free(folder);
  return manager;
}

gboolean quit_on_signal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

void on_window_destroyed(GtkWidget*, gpointer data) {
  auto* state = static_cast<State*>(data);
  state->window = nullptr;
  state->view = nullptr;
  gtk_main_quit();
}

void configure_window(State& state) {
  const WindowConfig& config = state.context.config.window;
  state.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(state.window, config.title.c_str());
  gtk_window_set_default_size(state.window, config.width, config.height);
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  gtk_window_set_geometry_hints(state.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (config.centred) gtk_window_set_position(state.window, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(state.window, config.decorated);
  gtk_window_set_resizable(state.window, config.resizable);
  gtk_window_set_role(state.window, config.label.c_str());
  if (state.context.icon) gtk_window_set_icon(state.window, state.context.icon.get());
  g_signal_connect(state.window, "destroy", G_CALLBACK(on_window_destroyed), &state);
}

void configure_view(State& state) {
  state.web_context = webkit_web_context_new_with_website_data_manager(
      new_data_manager(state.context.config.short_name));
  // The web context keeps its own reference to the manager.
  g_object_unref(webkit_web_context_get_website_data_manager(state.web_context));
  webkit_web_context_set_cache_model(state.web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  const std::string scheme(k_app_scheme);
  webkit_web_context_register_uri_scheme(state.web_context, scheme.c_str(), serve_page_file, &state, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(state.web_context),
                                                        scheme.c_str());

  state.content = webkit_user_content_manager_new();
  const std::string script(page_api_script());
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(state.content, user_script);
  webkit_user_script_unref(user_script);
  const std::string channel(k_bridge_channel);
  webkit_user_content_manager_register_script_message_handler_with_reply(state.content, channel.c_str(), nullptr);
  g_signal_connect(state.content, ("script-message-with-reply-received::" + channel).c_str(),
                   G_CALLBACK(on_bridge_message), &state);

  state.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state.web_context,
                                            "user-content-manager", state.content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(state.view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Tables, bars and text need no GPU, and the page process's GL threads
  // could abort it when they ended.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(state.view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(state.view, "context-menu", G_CALLBACK(refuse_context_menu), nullptr);
  g_signal_connect(state.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &state);
  state.events = std::make_shared<PageEvents>(state.view);
  gtk_container_add(GTK_CONTAINER(state.window), GTK_WIDGET(state.view));
  enable_edge_resize(state.window, state.view);
}

}  // namespace

std::expected<std::unique_ptr<Application>, std::string> Application::build(Builder builder, AppContext context) {
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("não foi possível abrir o display");
  // The page engine formats decimals through the C library; the user's
  // locale would give it decimal commas.
  std::setlocale(LC_NUMERIC, "C");
  // gtk_init took the character type from the environment, which under "C"
  // would leave the client library unable to read accented names.
  platform::use_utf8_character_type();
  g_set_prgname(context.config.short_name.c_str());
  g_set_application_name(context.config.product_name.c_str());

  auto state = std::make_unique<State>();
  state->builder = std::move(builder);
  state->context = std::move(context);
  configure_window(*state);
  configure_view(*state);
  load_page(*state, false);
  return std::unique_ptr<Application>(new Application(std::move(state)));
}

Application::Application(std::unique_ptr<State> state) : m_state(std::move(state)) {}

Application::~Application() {
  if (m_state->window) {
    g_signal_handlers_disconnect_by_func(m_state->window, reinterpret_cast<gpointer>(on_window_destroyed),
                                         m_state.get());
    gtk_widget_destroy(GTK_WIDGET(m_state->window));
  }
  g_object_unref(m_state->content);
  g_object_unref(m_state->web_context);
}

void Application::show() { gtk_widget_show_all(GTK_WIDGET(m_state->window)); }

int Application::run() {
  show();
  // Ctrl-C, logout and shutdown close the window as the user would.
  const guint on_interrupt = g_unix_signal_add(SIGINT, quit_on_signal, nullptr);
  const guint on_terminate = g_unix_signal_add(SIGTERM, quit_on_signal, nullptr);
  platform::remember_termination_handling();
  gtk_main();
  g_source_remove(on_interrupt);
  g_source_remove(on_terminate);
  return m_state->exit_code;
}

GtkWindow* Application::window() const { return m_state->window; }
WebKitWebView* Application::view() const { return m_state->view; }

}  // namespace kestrune::shell
