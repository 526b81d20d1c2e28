#pragma once

// What travels between the page bridge and the application's command handler.
// Free of GTK so the command router and its tests build without it.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrune::shell {

// Answers one page call. Either method may be called from any thread; the
// answer reaches the page on the window's thread. Only the first answer counts.
class Responder {
 public:
  virtual ~Responder() = default;
  // `json_value` is JSON text: the page's promise resolves with it parsed.
  virtual void resolve(std::string json_value) = 0;
  // The page's promise rejects with an Error whose message is `text`.
  virtual void reject(std::string text) = 0;
};

// The running application as commands see it: events to the page. Callable
// from any thread without waiting; an event for a page that is gone is dropped.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

struct CommandCall {
  std::string name;
  nlohmann::json args;  // always an object
  std::unique_ptr<Responder> responder;
  std::shared_ptr<EventSink> app;
};

}  // namespace kestrune::shell
