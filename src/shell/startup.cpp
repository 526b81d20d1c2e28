/*
 * Runs start-up in a fixed order: it builds the application context on a helper thread with a
 * large stack, then builds the Application on the calling thread and runs its loop. Each failure
 * prints a reason to standard error and returns k_startup_failure_exit. context is read right
 * after the thread call, so that call must have finished running the lambda first.
 */
#include "shell/startup.hpp"

#include <cstdio>
#include <optional>

#include <fmt/format.h>

#include "platform/stack_thread.hpp"

namespace kestrune::shell {

namespace {

// 8 × 1024 × 1024 = 8388608 bytes, the 8 MiB named in the error message.
constexpr std::size_t k_context_stack = 8u * 1024 * 1024;

}  // namespace

int run_window_application(Builder builder, AppConfig config, std::span<const EmbeddedFile> pages,
                           std::span<const EmbeddedFile> icon_files) {
  std::optional<AppContext> context;
  const auto thread = platform::run_on_thread_with_stack(k_context_stack, "app-context", [&] {
    try {
      context = build_app_context(std::move(config), pages, icon_files);
    } catch (...) {
      // Any exception leaves context empty, and the failure is reported by the check below instead
      // of escaping the thread.
      context.reset();
    }
  });
  if (!thread) {
    fmt::print(stderr, "unable to create thread with 8MiB stack: {}\n", thread.error());
    return k_startup_failure_exit;
  }
  if (!context) {
    std::fputs("o contexto gerado do aplicativo falhou durante a criação\n", stderr);
    return k_startup_failure_exit;
  }
  auto application = Application::build(std::move(builder), std::move(*context));
  if (!application) {
    fmt::print(stderr, "erro ao iniciar o aplicativo: {}\n", application.error());
    return k_startup_failure_exit;
  }
  // The exit code is whatever the application's loop returns.
  return (*application)->run();
}

}  // namespace kestrune::shell
