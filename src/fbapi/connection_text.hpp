#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::fbapi {

// A connection text and its two parts: the server (none for a local database)
// and the path on it. All three are slices of one text, untrimmed, and live
// only as long as it does.
struct ConnectionText {
  std::string_view whole;
  std::optional<std::string_view> host;
  std::string_view path;
};

// Read as Firebird's client reads it: "inet://", "inet4://" or "inet6://"
// with a server up to the next "/"; "[address]:path" and "[address]/port:path";
// "server:path" and "server/port:path" when the first ":" stands at position 2
// or later (position 1 is a drive letter); anything else, also a path that
// starts with two backslashes, is a local path.
ConnectionText split_database_path(std::string_view database);

// The services manager's name for the server part of a connection text (none:
// this machine's), in the same form, so that it reaches the same server.
std::string service_manager_name(std::optional<std::string_view> host);

// The database path to name in a statistics request. The statistics service
// reads a leading "-" as a switch, so a local path that starts with one gets
// "./" in front; the database attachment takes the path as given.
std::string statistics_path(const ConnectionText& where);

}  // namespace kestrune::fbapi
