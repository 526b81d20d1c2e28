#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrune::fbapi {

// Found by the dynamic linker's own search; always the last one tried.
inline constexpr const char* k_bare_library_name = "libfbclient.so.2";

// Where the client library is looked for, before the filter on regular files.
struct CandidatePlaces {
  std::optional<std::string> executable_folder;
  std::optional<std::string> firebird;  // the FIREBIRD variable, taken as is
  std::vector<std::string> roots;       // every entry of each is a possible installation
  std::vector<std::string> system_paths;
};

// The places of this machine: the running executable's folder, $FIREBIRD
// (when valid UTF-8), /opt, and the distribution's library folders.
CandidatePlaces default_candidate_places();

// The candidate paths of `places` that name a regular file (links followed),
// in search order, duplicates kept.
std::vector<std::string> fbclient_candidates_in(const CandidatePlaces& places);

// The client libraries on this machine, in the order they are tried.
std::vector<std::string> fbclient_candidates();

// What an analysis tries: the user's path (trimmed, when not blank), the
// candidates, then the bare name.
std::vector<std::string> fbclient_load_order(const std::optional<std::string>& user_path);

}  // namespace kestrune::fbapi
