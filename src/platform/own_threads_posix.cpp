#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <thread>

#include "platform/own_threads.hpp"

namespace kestrune::platform {
namespace {

std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string thread_name(int id) {
  return first_line("/proc/self/task/" + std::to_string(id) + "/comm");
}

std::vector<int> all_threads() {
  std::vector<int> ids;
  DIR* folder = opendir("/proc/self/task");
  if (folder == nullptr) return ids;
  while (const dirent* entry = readdir(folder)) {
    const std::string_view name = entry->d_name;
    int id = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    if (error == std::errc() && end == name.data() + name.size()) ids.push_back(id);
  }
  closedir(folder);
  return ids;
}

}  // namespace

bool thread_runs(int id) {
  return access(("/proc/self/task/" + std::to_string(id)).c_str(), F_OK) == 0;
}

std::vector<int> threads_named_like_this_one() {
  const std::string own_name = first_line("/proc/thread-self/comm");
  std::vector<int> ids = all_threads();
  std::erase_if(ids, [&](int id) { return thread_name(id) != own_name; });
  return ids;
}

bool wait_for_threads_to_end(std::span<const int> ids, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (std::ranges::none_of(ids, thread_runs)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace kestrune::platform
