/*
 * Command answers travel through RecordingResponder into a shared AnswerBox, which keeps the first
 * answer, counts every one and wakes any waiting test thread. Events go to RecordingEvents, which
 * appends them under its own mutex. StandInCall owns one box and one event list and builds
 * CommandCall objects that all report into them, so a test can hand a call off and then read what
 * came back.
 */
#pragma once

// A shell stand-in for the command tests: records every answer and event and
// lets a test wait for an answer given from another thread.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/bridge_types.hpp"

namespace kestrune::testing {

struct Answer {
  bool resolved = false;
  std::string text;  // JSON value when resolved, error text when rejected
  // Counts every put, so a test can tell that a command answered more than once, while resolved
  // and text keep only the first answer.
  int count = 0;
};

class AnswerBox {
 public:
  void put(bool resolved, std::string text) {
    {
      std::lock_guard lock(m_mutex);
      ++m_answer.count;
      if (m_answer.count == 1) {
        m_answer.resolved = resolved;
        m_answer.text = std::move(text);
      }
    }
    // Notifying after the lock is released lets a woken waiter take the mutex at once; the
    // predicate in wait covers an answer that arrived before waiting began.
    m_changed.notify_all();
  }
  // The answer so far; empty while none came.
  std::optional<Answer> peek() const {
    std::lock_guard lock(m_mutex);
    if (m_answer.count == 0) return std::nullopt;
    return m_answer;
  }
  std::optional<Answer> wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(m_mutex);
    // wait_for returns false only when the limit passes with count still 0, giving nullopt;
    // otherwise a copy of the answer is taken under the lock.
    if (!m_changed.wait_for(lock, limit, [this] { return m_answer.count > 0; })) return std::nullopt;
    return m_answer;
  }

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  Answer m_answer;
};

class RecordingResponder final : public shell::Responder {
 public:
  explicit RecordingResponder(std::shared_ptr<AnswerBox> box) : m_box(std::move(box)) {}
  void resolve(std::string json_value) override { m_box->put(true, std::move(json_value)); }
  void reject(std::string text) override { m_box->put(false, std::move(text)); }

 private:
  std::shared_ptr<AnswerBox> m_box;
};

class RecordingEvents final : public shell::EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(m_mutex);
    m_events.emplace_back(std::string(event), std::move(payload_json));
  }
  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy so the caller can read it while other threads keep emitting.
    return m_events;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::pair<std::string, std::string>> m_events;
};

struct StandInCall {
  std::shared_ptr<AnswerBox> box = std::make_shared<AnswerBox>();
  std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();

  // Each call gets its own responder, but all of them share box and events, so several calls made
  // from one StandInCall land in the same box, where only the first answer is kept.
  shell::CommandCall make(std::string name, nlohmann::json args = nlohmann::json::object()) const {
    return shell::CommandCall{std::move(name), std::move(args), std::make_unique<RecordingResponder>(box),
                              events};
  }
};

}  // namespace kestrune::testing
