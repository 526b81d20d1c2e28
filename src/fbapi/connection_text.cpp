#include "fbapi/connection_text.hpp"

namespace kestrune::fbapi {
namespace {

// Firebird's client reads "inet4://", "inet6://" and "inet://" first: the
// server (with ":port") runs up to the next "/", the path follows it. Without
// a server before that "/" the client connects to localhost.
std::optional<ConnectionText> split_protocol_form(std::string_view database) {
  for (const std::string_view prefix : {"inet4://", "inet6://", "inet://"}) {
    if (!database.starts_with(prefix)) continue;
    const std::string_view rest = database.substr(prefix.size());
    const std::size_t slash = rest.find('/');
    if (slash == 0 || slash == std::string_view::npos)
      return ConnectionText{database, prefix, rest};
    return ConnectionText{database, database.substr(0, prefix.size() + slash),
                          rest.substr(slash + 1)};
  }
  return std::nullopt;
}

// "[address]:path" or "[address]/port:path": the first ":" after the "]" ends
// the server; without one, or with nothing after it, the text is a local path.
ConnectionText split_bracketed(std::string_view database) {
  const std::size_t close = database.find(']');
  const std::size_t colon =
      close == std::string_view::npos ? std::string_view::npos : database.find(':', close);
  if (colon == std::string_view::npos || colon + 1 == database.size())
    return {database, std::nullopt, database};
  return {database, database.substr(0, colon), database.substr(colon + 1)};
}

}  // namespace

ConnectionText split_database_path(std::string_view database) {
  if (auto protocol = split_protocol_form(database)) return *protocol;
  if (database.starts_with('[')) return split_bracketed(database);
  if (database.starts_with("\\\\")) return {database, std::nullopt, database};
  const std::size_t colon = database.find(':');
  if (colon != std::string_view::npos && colon >= 2) {
    return {database, database.substr(0, colon), database.substr(colon + 1)};
  }
  return {database, std::nullopt, database};
}

std::string service_manager_name(std::optional<std::string_view> host) {
  if (!host) return "service_mgr";
  if (host->ends_with("://")) return std::string(*host) + "service_mgr";
  if (host->find("://") != std::string_view::npos) return std::string(*host) + "/service_mgr";
  return std::string(*host) + ":service_mgr";
}

std::string statistics_path(const ConnectionText& where) {
  if (!where.host && where.path.starts_with('-')) return "./" + std::string(where.path);
  return std::string(where.path);
}

}  // namespace kestrune::fbapi
