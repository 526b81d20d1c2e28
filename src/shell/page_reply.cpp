#include "shell/page_reply.hpp"

#include <fmt/format.h>

namespace kestrune::shell {

namespace {

struct PostedAnswer {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  bool resolved;
  std::string text;
};

gboolean deliver_answer(gpointer data) {
  auto* posted = static_cast<PostedAnswer*>(data);
  if (posted->resolved) {
    // Sent as JSON text and parsed by the page-API script: a value handed
    // over as an object would lose the order of its keys on the way.
    JSCValue* value = jsc_value_new_string(posted->context, posted->text.c_str());
    webkit_script_message_reply_return_value(posted->reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(posted->reply, posted->text.c_str());
  }
  return G_SOURCE_REMOVE;
}

void free_answer(gpointer data) {
  auto* posted = static_cast<PostedAnswer*>(data);
  webkit_script_message_reply_unref(posted->reply);
  g_object_unref(posted->context);
  delete posted;
}

}  // namespace

PageReply::PageReply(WebKitScriptMessageReply* reply, JSCContext* context, std::string name)
    : m_reply(webkit_script_message_reply_ref(reply)),
      m_context(JSC_CONTEXT(g_object_ref(context))),
      m_name(std::move(name)) {}

PageReply::~PageReply() {
  if (m_reply) answer(false, fmt::format("o comando {} terminou sem resposta", m_name));
}

void PageReply::answer(bool resolved, std::string text) {
  std::lock_guard lock(m_mutex);
  if (!m_reply) return;
  auto* posted = new PostedAnswer{m_reply, m_context, resolved, std::move(text)};
  m_reply = nullptr;
  m_context = nullptr;
  // Always through the loop, never inline: answers stay behind events that
  // were posted earlier from the same thread, and WebKit is only touched on
  // the window's thread.
  g_idle_add_full(G_PRIORITY_DEFAULT, deliver_answer, posted, free_answer);
}

}  // namespace kestrune::shell
