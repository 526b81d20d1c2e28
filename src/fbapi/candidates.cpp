/*
 * Builds the ordered list of client library paths to try loading. default_candidate_places gathers
 * this machine's places, fbclient_candidates_in expands them into paths and keeps only regular
 * files, and fbclient_load_order puts the user's path first and the bare library name last.
 */
#include "fbapi/candidates.hpp"

#include <algorithm>
#include <filesystem>

#include "platform/file_system.hpp"
#include "platform/process.hpp"
#include "unicode/utf8_text.hpp"

namespace kestrune::fbapi {
namespace {

constexpr std::string_view k_file_name = "libfbclient.so";

// An empty folder gives the bare name, and a slash is added only when the folder lacks one:
// join("/opt/fb", "lib") and join("/opt/fb/", "lib") both give "/opt/fb/lib".
std::string join(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string joined(folder);
  if (joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

// "folder/lib/libfbclient.so" then "folder/libfbclient.so".
void add_installation(std::vector<std::string>& paths, std::string_view folder) {
  paths.push_back(join(join(folder, "lib"), k_file_name));
  paths.push_back(join(folder, k_file_name));
}

}  // namespace

CandidatePlaces default_candidate_places() {
  CandidatePlaces places;
  if (auto exe = platform::executable_path()) {
    const std::filesystem::path folder = std::filesystem::path(*exe).parent_path();
    // A bare executable name has an empty parent, which gives no folder rather than an empty one.
    if (!folder.empty()) places.executable_folder = folder.string();
  }
  if (auto firebird = platform::environment_value("FIREBIRD");
      firebird && unicode::is_valid_utf8(*firebird)) {
    places.firebird = std::move(*firebird);
  }
  places.roots = {"/opt"};
  if (auto triplet = platform::multiarch_triplet()) {
    places.system_paths.push_back("/usr/lib/" + *triplet + "/libfbclient.so.2");
  }
  places.system_paths.push_back("/usr/lib64/libfbclient.so.2");
  places.system_paths.push_back("/usr/lib/libfbclient.so.2");
  return places;
}

std::vector<std::string> fbclient_candidates_in(const CandidatePlaces& places) {
  std::vector<std::string> paths;
  if (places.executable_folder) paths.push_back(join(*places.executable_folder, k_file_name));
  if (places.firebird) add_installation(paths, *places.firebird);
  for (const std::string& root : places.roots) {
    auto entries = platform::list_folder(root);
    // A root that cannot be listed adds nothing; the search goes on.
    if (!entries) continue;
    // Reverse name order puts "firebird5" ahead of "firebird4".
    std::ranges::sort(*entries, std::greater<>{});
    for (const std::string& entry : *entries) add_installation(paths, entry);
  }
  paths.insert(paths.end(), places.system_paths.begin(), places.system_paths.end());
  // dlopen would wait for ever on a FIFO: only regular files are candidates.
  std::erase_if(paths, [](const std::string& path) {
    return platform::path_kind(path) != platform::PathKind::regular_file;
  });
  return paths;
}

std::vector<std::string> fbclient_candidates() {
  return fbclient_candidates_in(default_candidate_places());
}

std::vector<std::string> fbclient_load_order(const std::optional<std::string>& user_path) {
  std::vector<std::string> order;
  if (user_path) {
    const std::string_view trimmed = unicode::trim_unicode_space(*user_path);
    // A blank user path adds nothing, so the search starts with the candidates.
    if (!trimmed.empty()) order.emplace_back(trimmed);
  }
  std::ranges::move(fbclient_candidates(), std::back_inserter(order));
  // Added after the filter, so it is always present; the dynamic linker searches for it.
  order.emplace_back(k_bare_library_name);
  return order;
}

}  // namespace kestrune::fbapi
