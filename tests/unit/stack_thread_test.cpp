/*
 * Checks that run_on_thread_with_stack runs its body on a separate thread carrying the given name
 * and at least the requested stack, joins it before returning, and turns a stack size the system
 * refuses into an error text without running the body.
 */
#include "platform/stack_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

namespace {

TEST(RunOnThreadWithStack, RunsOnAnotherThreadWithTheStackAndJoins) {
  constexpr std::size_t k_stack = 8u * 1024 * 1024;
  std::size_t seen_stack = 0;
  std::thread::id seen_thread;
  char seen_name[16] = {};
  const auto outcome = kestrune::platform::run_on_thread_with_stack(k_stack, "app-context", [&] {
    pthread_attr_t attr;
    // pthread_getattr_np reads the running thread's real attributes, so the size seen is the stack
    // the thread actually got; a failed ASSERT here returns only from the body.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &seen_stack);
    pthread_attr_destroy(&attr);
    seen_thread = std::this_thread::get_id();
    // Linux thread names hold at most 16 bytes with the terminator, hence the 16-char buffer;
    // "app-context" fits.
    pthread_getname_np(pthread_self(), seen_name, sizeof seen_name);
  });
  ASSERT_TRUE(outcome) << outcome.error();
  // Joined: everything the body wrote is visible here.
  EXPECT_GE(seen_stack, k_stack);
  EXPECT_NE(seen_thread, std::this_thread::get_id());
  EXPECT_STREQ(seen_name, "app-context");
}

TEST(RunOnThreadWithStack, ImpossibleStackIsATextNotACrash) {
  bool ran = false;
  // A one-byte stack is below the system minimum, so thread creation is refused with EINVAL and
  // the body never runs.
  const auto outcome = kestrune::platform::run_on_thread_with_stack(1, "tiny", [&] { ran = true; });
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "Invalid argument (os error 22)");
  EXPECT_FALSE(ran);
}

}  // namespace
