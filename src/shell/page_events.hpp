#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "shell/bridge_types.hpp"

namespace kestrune::shell {

// Delivers events to the embedded page of one web view. Safe to use from
// any thread and to outlive the view; always owned by a shared_ptr.
class PageEvents final : public EventSink, public std::enable_shared_from_this<PageEvents> {
 public:
  explicit PageEvents(WebKitWebView* view);
  PageEvents(const PageEvents&) = delete;
  PageEvents& operator=(const PageEvents&) = delete;
  ~PageEvents() override;

  void emit(std::string_view event, std::string payload_json) override;
  // On the window's thread: runs `script` in the view if it shows the embedded page.
  void deliver(const std::string& script);
  // From now on every event is dropped, also those already on their way: the
  // page they were meant for is gone.
  void detach();

 private:
  GWeakRef m_view;
};

}  // namespace kestrune::shell
