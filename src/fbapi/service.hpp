#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "fbapi/client_abi.hpp"
#include "fbapi/stats_reply.hpp"

namespace kestrune::fbapi {

struct FbClient;

// A connection text split into the server (none for a local database) and the
// path on it; both are slices of the text, untrimmed.
struct DatabasePath {
  std::optional<std::string_view> host;
  std::string_view path;
};

// Read as Firebird's client reads it: "inet://", "inet4://" or "inet6://"
// with a server up to the next "/"; "[address]:path" and "[address]/port:path";
// "server:path" and "server/port:path" when the first ":" stands at position 2
// or later (position 1 is a drive letter); anything else, also a path that
// starts with two backslashes, is a local path.
DatabasePath split_database_path(std::string_view database);

// The services manager's name for the server part of a connection text (none:
// this machine's), in the same form, so that it reaches the same server.
std::string service_manager_name(std::optional<std::string_view> host);

// The database path to name in a statistics request. The statistics service
// reads a leading "-" as a switch, so a local path that starts with one gets
// "./" in front; the database attachment takes the path as given.
std::string statistics_path(const DatabasePath& where);

// An attachment to a services manager, detached at end() or on destruction,
// whichever comes first; the detach's outcome is not looked at.
class ServiceAttachment {
 public:
  ServiceAttachment(const FbClient& client, abi::isc_svc_handle handle)
      : m_client(&client), m_handle(handle) {}
  ServiceAttachment(ServiceAttachment&& other) noexcept;
  ServiceAttachment& operator=(ServiceAttachment&&) = delete;
  ServiceAttachment(const ServiceAttachment&) = delete;
  ServiceAttachment& operator=(const ServiceAttachment&) = delete;
  ~ServiceAttachment();

  void end() noexcept;

  const FbClient& client() const { return *m_client; }
  abi::isc_svc_handle* handle() { return &m_handle; }

 private:
  const FbClient* m_client;
  abi::isc_svc_handle m_handle;
  bool m_open = true;
};

// Attaches to the services manager that service_manager_name names. Fails with "service manager:
// …", or before any call when a value is too long for its field.
std::expected<ServiceAttachment, std::string> attach_service(const FbClient& client,
                                                             std::optional<std::string_view> host,
                                                             std::string_view user,
                                                             std::string_view password);

// The header-page statistics of the database at `path` (the path part of the
// connection text), with `watcher` told of every reply. Failures as for
// collect_stats_text, or the status text of a failed start or query.
std::expected<std::string, std::string> run_db_stats_header(ServiceAttachment& service,
                                                            std::string_view path,
                                                            const ReplyWatcher& watcher,
                                                            const Pause& pause = sleep_pause);

// The data-page, index-page and record-version statistics; otherwise as
// run_db_stats_header.
std::expected<std::string, std::string> run_db_stats_full(ServiceAttachment& service,
                                                          std::string_view path,
                                                          const ReplyWatcher& watcher,
                                                          const Pause& pause = sleep_pause);

}  // namespace kestrune::fbapi
