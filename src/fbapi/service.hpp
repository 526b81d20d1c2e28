#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "fbapi/client_abi.hpp"
#include "fbapi/connection_text.hpp"
#include "fbapi/stats_reply.hpp"

namespace kestrune::fbapi {

struct FbClient;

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

// Attaches to the services manager of the server that `where` names (this
// machine's when it names none). Fails with "service manager: …", or before
// any call when a value is too long for its field.
std::expected<ServiceAttachment, std::string> attach_service(const FbClient& client,
                                                             const ConnectionText& where,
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
