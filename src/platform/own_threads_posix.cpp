/*
 * Finds this process's threads through /proc/self/task, whose entries are thread ids. Each
 * thread's comm name is compared with the calling thread's own, and the matches are gathered into
 * a fixed-size ThreadIds. thread_runs checks that a task entry still exists.
 * wait_for_threads_to_end polls that check every millisecond until all are gone or the deadline
 * passes. Paths and names go into fixed arrays on the stack.
 */
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <thread>

#include "platform/file_descriptor_posix.hpp"
#include "platform/own_threads.hpp"

namespace kestrune::platform {
namespace {

// A thread's name is at most 15 bytes and a newline.
using ThreadName = std::array<char, 32>;

// The first line of a small file of the system's, or the empty text.
std::string_view first_line(const char* path, ThreadName& buffer) {
  const FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) return {};
  ssize_t got;
  do {
    // One read is enough for a comm file; an interrupted read is retried.
    got = ::read(file.get(), buffer.data(), buffer.size());
  } while (got < 0 && errno == EINTR);
  // A failed or empty read gives the empty view.
  const std::string_view text(buffer.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
  // Without a newline, find gives npos and substr keeps the whole text.
  return text.substr(0, text.find('\n'));
}

// "/proc/self/task/{id}{tail}" in `path`.
const char* task_path(std::array<char, 64>& path, int id, const char* tail) {
  // 64 bytes hold the prefix, any int id and "/comm".
  std::snprintf(path.data(), path.size(), "/proc/self/task/%d%s", id, tail);
  return path.data();
}

}  // namespace

void ThreadIds::add(int id) noexcept {
  if (contains(id)) return;
  // A full list keeps its old ids and marks itself lost instead.
  if (m_count == m_ids.size()) {
    m_lost = true;
    return;
  }
  m_ids[m_count++] = id;
}

bool ThreadIds::contains(int id) const noexcept {
  return std::ranges::find(ids(), id) != ids().end();
}

bool thread_runs(int id) noexcept {
  std::array<char, 64> path;
  return ::access(task_path(path, id, ""), F_OK) == 0;
}

ThreadIds threads_named_like_this_one() noexcept {
  ThreadIds found;
  ThreadName own_buffer;
  // If the own name cannot be read it is empty, and then only threads whose name also reads empty
  // match.
  const std::string_view own_name = first_line("/proc/thread-self/comm", own_buffer);
  DIR* folder = ::opendir("/proc/self/task");
  if (folder == nullptr) {
    found.lose_some();
    return found;
  }
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    int id = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    // Skips "." and ".." and any name that is not wholly a number.
    if (error != std::errc() || end != name.data() + name.size()) continue;
    std::array<char, 64> path;
    ThreadName buffer;
    if (first_line(task_path(path, id, "/comm"), buffer) == own_name) found.add(id);
  }
  ::closedir(folder);
  return found;
}

bool wait_for_threads_to_end(std::span<const int> ids, std::chrono::milliseconds limit) noexcept {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // An id whose task folder is gone counts as ended.
    if (std::ranges::none_of(ids, thread_runs)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace kestrune::platform
