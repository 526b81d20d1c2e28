#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <mutex>
#include <string>

#include "shell/bridge_types.hpp"

namespace kestrune::shell {

// One page call waiting for its answer. Answers may come from any thread;
// they are handed to the window's thread in the order given, behind any event
// posted before them. A call dropped unanswered is rejected, so no page
// promise is left hanging.
class PageReply {
 public:
  PageReply(WebKitScriptMessageReply* reply, JSCContext* context, std::string name);
  PageReply(const PageReply&) = delete;
  PageReply& operator=(const PageReply&) = delete;
  ~PageReply();

  void resolve(std::string json_value) { answer(true, std::move(json_value)); }
  void reject(std::string text) { answer(false, std::move(text)); }

 private:
  void answer(bool resolved, std::string text);

  std::mutex m_mutex;
  WebKitScriptMessageReply* m_reply;  // owned until answered
  JSCContext* m_context;              // owned until answered
  std::string m_name;
};

// The commands' view of a PageReply.
class BridgeResponder final : public Responder {
 public:
  explicit BridgeResponder(std::shared_ptr<PageReply> reply) : m_reply(std::move(reply)) {}
  void resolve(std::string json_value) override { m_reply->resolve(std::move(json_value)); }
  void reject(std::string text) override { m_reply->reject(std::move(text)); }

 private:
  std::shared_ptr<PageReply> m_reply;
};

}  // namespace kestrune::shell
