/*
 * Dispatches each message arriving on the page-API channel. handle_bridge_message parses the JSON
 * text and refuses it unless the view currently shows the application's origin. It then routes an
 * invoke to the application's command handler and an op to a shell operation. Every path resolves
 * or rejects one shared PageReply, and an exception thrown while running becomes a rejection. A
 * command may keep its responder and answer later. Operations are checked against the window's
 * grants first, then split by prefix into event, dialog and window handlers.
 */
#include "shell/page_bridge.hpp"

#include <exception>

#include <fmt/format.h>

#include "shell/dialogs.hpp"
#include "shell/message_json.hpp"
#include "shell/page_files.hpp"
#include "shell/page_reply.hpp"
#include "shell/permissions.hpp"
#include "shell/window_ops.hpp"

namespace kestrune::shell {

namespace {

// args is taken by value so a non-object can be replaced before it is moved into the call.
void run_command(const BridgeTarget& target, const std::string& name, nlohmann::json args,
                 const std::shared_ptr<PageReply>& reply) {
  // Commands read named arguments; anything but an object simply has none.
  if (!args.is_object()) args = nlohmann::json::object();
  // The handler returns false when it knows no command of that name. The responder shares the
  // PageReply, so the command may answer later and from any thread.
  const bool handled = (*target.handler)(
      CommandCall{name, std::move(args), std::make_unique<BridgeResponder>(reply), target.events});
  // PageReply answers only once, so this rejection is ignored if the handler already answered
  // before returning false.
  if (!handled) reply->reject(fmt::format("comando não encontrado: {}", name));
}

void run_operation(const BridgeTarget& target, const std::string& operation, const nlohmann::json& args,
                   const std::shared_ptr<PageReply>& reply) {
  // check_grant also refuses names missing from k_operations, so only known operation names get
  // past this line.
  if (auto granted = check_grant(target.config->granted, operation); !granted) return reply->reject(granted.error());
  const nlohmann::json no_args = nlohmann::json::object();
  // A non-object args binds to a local empty object, so the lookups below never run on an array or
  // scalar.
  const nlohmann::json& arguments = args.is_object() ? args : no_args;
  if (operation.starts_with("event.")) {
    // Listeners live in the page; the grant is all there is to check.
    const auto event = arguments.find("event");
    if (event == arguments.end() || !event->is_string()) {
      return reply->reject(fmt::format("operação {}: argumento event deve ser um texto", operation));
    }
    // "null" is JSON text; the page's promise resolves with null.
    return reply->resolve("null");
  }
  if (operation.starts_with("dialog.")) {
    // With dialogs turned off for this window, a dialog operation is refused even when it is
    // granted.
    if (!target.dialogs) return reply->reject(fmt::format("operação indisponível: {}", operation));
    return show_dialog(target.window, operation, arguments, reply);
  }
  // Anything that is neither event nor dialog goes to the window operations, which reject names
  // they do not know.
  auto answer = run_window_operation(target.window, operation, arguments);
  if (answer) {
    reply->resolve(std::move(*answer));
  } else {
    reply->reject(std::move(answer.error()));
  }
}

}  // namespace

void handle_bridge_message(const BridgeTarget& target, JSCValue* message, WebKitScriptMessageReply* reply) {
  gchar* raw = jsc_value_to_string(message);
  // A null string from JSC is parsed as empty text rather than dereferenced.
  const auto parsed = parse_message_json(raw ? raw : "");
  g_free(raw);
  // When a message carries both invoke and op as strings, it is treated as a command.
  const bool is_command = parsed.is_object() && parsed.contains("invoke") && parsed["invoke"].is_string();
  const bool is_operation = parsed.is_object() && parsed.contains("op") && parsed["op"].is_string();
  const std::string name = is_command ? parsed["invoke"].get<std::string>()
                           : is_operation ? parsed["op"].get<std::string>()
                                          : std::string("?");
  // The PageReply is created before any check, so every refusal below also answers the page's
  // promise.
  auto page_reply = std::make_shared<PageReply>(reply, jsc_value_get_context(message), name);

  // Message handlers are reachable from whatever document the view shows, so
  // the view must be showing the embedded page.
  const char* uri = target.view ? webkit_web_view_get_uri(target.view) : nullptr;
  if (!uri || !is_app_uri(uri)) {
    return page_reply->reject(fmt::format("chamada recusada: {} não é a página do aplicativo", uri ? uri : "?"));
  }
  if (!is_command && !is_operation) return page_reply->reject("mensagem inválida para o aplicativo");

  // Only reached for objects; a missing args becomes an empty object.
  nlohmann::json args = parsed.contains("args") ? parsed["args"] : nlohmann::json::object();
  try {
    if (is_command) {
      run_command(target, name, std::move(args), page_reply);
    } else {
      run_operation(target, name, args, page_reply);
    }
  } catch (const std::exception& e) {
    // Exceptions from JSON access or from the handlers reject the call with the operation's name.
    page_reply->reject(fmt::format("falha em {}: {}", name, e.what()));
  }
}

}  // namespace kestrune::shell
