#include "fbapi/service.hpp"

#include <utility>

#include "fbapi/engine_lifetime.hpp"
#include "fbapi/fb_client.hpp"
#include "fbapi/param_buffer.hpp"
#include "fbapi/param_buffers.hpp"
#include "fbapi/status.hpp"

namespace kestrune::fbapi {
namespace {

std::expected<std::string, std::string> run_db_stats(ServiceAttachment& service,
                                                     std::string_view path, std::uint32_t options,
                                                     const ReplyWatcher& watcher,
                                                     const Pause& pause) {
  auto start = build_stats_start(path, options);
  if (!start) return std::unexpected(std::move(start.error()));
  const FbClient& client = service.client();
  StatusVector status{};
  engine_call(EngineWork::service, [&] {
    client.isc_service_start(status.data(), service.handle(), nullptr,
                             static_cast<unsigned short>(start->size()), start->data());
  });
  if (call_failed(status)) return std::unexpected(status_text(client, status));

  const char request = static_cast<char>(abi::isc_info_svc_to_eof);
  const ReplyQuery query = [&](std::span<char> reply) -> std::expected<void, std::string> {
    client.isc_service_query(status.data(), service.handle(), nullptr, 0, nullptr, 1, &request,
                             static_cast<unsigned short>(reply.size()), reply.data());
    if (call_failed(status)) return std::unexpected(status_text(client, status));
    return {};
  };
  return collect_stats_text(query, watcher, pause);
}

// Firebird's client reads "inet4://", "inet6://" and "inet://" first: the
// server (with ":port") runs up to the next "/", the path follows it. Without
// a server before that "/" the client connects to localhost.
std::optional<DatabasePath> split_protocol_form(std::string_view database) {
  for (const std::string_view prefix : {"inet4://", "inet6://", "inet://"}) {
    if (!database.starts_with(prefix)) continue;
    const std::string_view rest = database.substr(prefix.size());
    const std::size_t slash = rest.find('/');
    if (slash == 0 || slash == std::string_view::npos) return DatabasePath{prefix, rest};
    return DatabasePath{database.substr(0, prefix.size() + slash), rest.substr(slash + 1)};
  }
  return std::nullopt;
}

// "[address]:path" or "[address]/port:path": the first ":" after the "]" ends
// the server; without one, or with nothing after it, the text is a local path.
DatabasePath split_bracketed(std::string_view database) {
  const std::size_t close = database.find(']');
  const std::size_t colon =
      close == std::string_view::npos ? std::string_view::npos : database.find(':', close);
  if (colon == std::string_view::npos || colon + 1 == database.size())
    return {std::nullopt, database};
  return {database.substr(0, colon), database.substr(colon + 1)};
}

}  // namespace

DatabasePath split_database_path(std::string_view database) {
  if (auto protocol = split_protocol_form(database)) return *protocol;
  if (database.starts_with('[')) return split_bracketed(database);
  if (database.starts_with("\\\\")) return {std::nullopt, database};
  const std::size_t colon = database.find(':');
  if (colon != std::string_view::npos && colon >= 2) {
    return {database.substr(0, colon), database.substr(colon + 1)};
  }
  return {std::nullopt, database};
}

std::string service_manager_name(std::optional<std::string_view> host) {
  if (!host) return "service_mgr";
  if (host->ends_with("://")) return std::string(*host) + "service_mgr";
  if (host->find("://") != std::string_view::npos) return std::string(*host) + "/service_mgr";
  return std::string(*host) + ":service_mgr";
}

std::string statistics_path(const DatabasePath& where) {
  if (!where.host && where.path.starts_with('-')) return "./" + std::string(where.path);
  return std::string(where.path);
}

ServiceAttachment::ServiceAttachment(ServiceAttachment&& other) noexcept
    : m_client(other.m_client),
      m_handle(other.m_handle),
      m_open(std::exchange(other.m_open, false)) {}

ServiceAttachment::~ServiceAttachment() { end(); }

void ServiceAttachment::end() noexcept {
  if (!std::exchange(m_open, false)) return;
  StatusVector status{};
  m_client->isc_service_detach(status.data(), &m_handle);
}

std::expected<ServiceAttachment, std::string> attach_service(const FbClient& client,
                                                             std::optional<std::string_view> host,
                                                             std::string_view user,
                                                             std::string_view password) {
  const std::string name = service_manager_name(host);
  constexpr std::size_t k_max_name = 0xFFFF;
  if (name.size() > k_max_name) {
    return std::unexpected(too_long_text("nome do service manager", name.size(), k_max_name));
  }
  auto spb = build_spb(user, password);
  if (!spb) return std::unexpected(std::move(spb.error()));

  StatusVector status{};
  abi::isc_svc_handle handle = 0;
  engine_call(EngineWork::attachment, [&] {
    client.isc_service_attach(status.data(), static_cast<unsigned short>(name.size()), name.data(),
                              &handle, static_cast<unsigned short>(spb->size()), spb->data());
  });
  if (call_failed(status)) {
    return std::unexpected("service manager: " + status_text(client, status));
  }
  return ServiceAttachment(client, handle);
}

std::expected<std::string, std::string> run_db_stats_header(ServiceAttachment& service,
                                                            std::string_view path,
                                                            const ReplyWatcher& watcher,
                                                            const Pause& pause) {
  return run_db_stats(service, path, k_stats_header_options, watcher, pause);
}

std::expected<std::string, std::string> run_db_stats_full(ServiceAttachment& service,
                                                          std::string_view path,
                                                          const ReplyWatcher& watcher,
                                                          const Pause& pause) {
  return run_db_stats(service, path, k_stats_full_options, watcher, pause);
}

}  // namespace kestrune::fbapi
