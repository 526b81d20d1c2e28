/*
 * Runs a function on a named thread with a chosen stack size and joins the thread before
 * returning. Because of the join, the ThreadStart on the caller's stack and the body it points to
 * outlive the thread.
 */
#include <pthread.h>

#include "platform/os_error.hpp"
#include "platform/stack_thread.hpp"

namespace kestrune::platform {

namespace {

struct ThreadStart {
  const std::function<void()>* body;
  const char* name;
};

void* thread_main(void* raw) {
  const auto* start = static_cast<ThreadStart*>(raw);
  // The result is not checked, so a name the system refuses leaves the thread with the name it
  // inherited.
  pthread_setname_np(pthread_self(), start->name);
  (*start->body)();
  return nullptr;
}

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes, const char* name,
                                                          const std::function<void()>& body) {
  pthread_attr_t attr;
  if (const int rc = pthread_attr_init(&attr); rc != 0)
    return std::unexpected(os_error_text_with_code(rc));
  // A refused stack size skips pthread_create but still reaches pthread_attr_destroy.
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  ThreadStart start{&body, name};
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &start);
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected(os_error_text_with_code(rc));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace kestrune::platform
