#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace kestrune::platform {

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it.
// Fails with the system's text when the thread cannot be created.
std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes,
                                                          const char* name,
                                                          const std::function<void()>& body);

}  // namespace kestrune::platform
