#include "platform/own_threads.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kestrune::platform {
namespace {

// A thread started unnamed carries its starter's name and is found; one that
// names itself is not; once they end, none runs and the wait says so.
TEST(OwnThreads, FindsThreadsStartedUnnamedAndWaitsForThemToEnd) {
  std::atomic<bool> go_on{false};
  std::atomic<int> unnamed_id{0};
  std::atomic<int> named_id{0};
  std::thread unnamed([&] {
    unnamed_id = gettid();
    while (!go_on) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  std::thread named([&] {
    pthread_setname_np(pthread_self(), "kestrune-other");
    named_id = gettid();
    while (!go_on) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (unnamed_id == 0 || named_id == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));

  const ThreadIds found = threads_named_like_this_one();
  EXPECT_TRUE(found.contains(gettid()));
  EXPECT_TRUE(found.contains(unnamed_id));
  EXPECT_FALSE(found.contains(named_id));
  EXPECT_FALSE(found.lost_some());
  const int started[] = {unnamed_id, named_id};
  EXPECT_FALSE(wait_for_threads_to_end(started, std::chrono::milliseconds(20)));

  // A joined thread can stay listed under /proc for a moment on a loaded
  // machine; the wait gives it that moment and returns once none is left.
  go_on = true;
  unnamed.join();
  named.join();
  EXPECT_TRUE(wait_for_threads_to_end(started, std::chrono::seconds(10)));
  EXPECT_FALSE(thread_runs(unnamed_id));
  EXPECT_FALSE(thread_runs(named_id));
}

// Past its room the list keeps what it holds and says that it lost some, so
// that the end does not count on it.
TEST(ThreadIds, KeepsWhatFitsAndSaysWhenItLostSome) {
  ThreadIds ids;
  for (int id = 1; id <= static_cast<int>(ThreadIds::k_room); ++id) ids.add(id);
  ids.add(1);
  EXPECT_FALSE(ids.lost_some());
  ids.add(static_cast<int>(ThreadIds::k_room) + 1);
  EXPECT_TRUE(ids.lost_some());
  EXPECT_EQ(ids.ids().size(), ThreadIds::k_room);
  EXPECT_FALSE(ids.contains(static_cast<int>(ThreadIds::k_room) + 1));
  ids.remove_if([](int id) { return id % 2 == 0; });
  EXPECT_EQ(ids.ids().size(), ThreadIds::k_room / 2);
  EXPECT_TRUE(ids.contains(3));
  EXPECT_FALSE(ids.contains(4));
}

}  // namespace
}  // namespace kestrune::platform
