/*
 * Queues event scripts from any thread onto the GLib main loop. They run in the web view only if
 * it still exists and shows the application's origin. Each posted event holds a shared_ptr to its
 * PageEvents, keeping the object alive until the idle callback has run. The view is held through a
 * weak reference, which detach clears so queued events find nothing.
 */
#include "shell/page_events.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "shell/message_json.hpp"
#include "shell/page_api_script.hpp"
#include "shell/page_files.hpp"

namespace kestrune::shell {

namespace {

struct PostedEvent {
  std::shared_ptr<PageEvents> target;
  std::string script;
};

gboolean deliver_event(gpointer data) {
  const auto* posted = static_cast<PostedEvent*>(data);
  posted->target->deliver(posted->script);
  return G_SOURCE_REMOVE;
}

// Destroy notify run after deliver_event; deleting the PostedEvent drops its hold on PageEvents.
void free_event(gpointer data) { delete static_cast<PostedEvent*>(data); }

}  // namespace

PageEvents::PageEvents(WebKitWebView* view) { g_weak_ref_init(&m_view, view); }

PageEvents::~PageEvents() { g_weak_ref_clear(&m_view); }

void PageEvents::emit(std::string_view event, std::string payload_json) {
  // payload_json is pasted into the script as it is, so it must already be valid JSON text.
  const auto name = page_json_text(std::string(event));
  auto* posted = new PostedEvent{shared_from_this(),
                                 fmt::format("window.{0} && window.{0}({1}, {2});", k_event_delivery, name,
                                             payload_json)};
  // Fire and forget: the analysis thread must not wait for the window.
  g_idle_add_full(G_PRIORITY_DEFAULT, deliver_event, posted, free_event);
}

void PageEvents::detach() { g_weak_ref_set(&m_view, nullptr); }

void PageEvents::deliver(const std::string& script) {
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&m_view));
  // g_weak_ref_get returns a strong reference, released below.
  if (!view) return;  // the window is gone: the event is dropped
  const char* uri = webkit_web_view_get_uri(view);
  if (uri && is_app_uri(uri)) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
  g_object_unref(view);
}

}  // namespace kestrune::shell
