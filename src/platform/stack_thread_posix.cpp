#include "platform/stack_thread.hpp"

#include <pthread.h>

#include <cstring>

#include <fmt/format.h>

namespace kestrune::platform {

namespace {

struct ThreadStart {
  const std::function<void()>* body;
  const char* name;
};

void* thread_main(void* raw) {
  const auto* start = static_cast<ThreadStart*>(raw);
  pthread_setname_np(pthread_self(), start->name);
  (*start->body)();
  return nullptr;
}

std::string system_text(int code) { return fmt::format("{} (os error {})", std::strerror(code), code); }

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes,
                                                          const char* name,
                                                          const std::function<void()>& body) {
  pthread_attr_t attr;
  if (const int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(system_text(rc));
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  ThreadStart start{&body, name};
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &start);
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected(system_text(rc));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace kestrune::platform
