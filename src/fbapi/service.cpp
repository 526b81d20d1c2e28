/*
 * Attaches to a Firebird services manager and runs its database statistics service, returning the
 * collected report as text. attach_service checks the manager name's length, builds the parameter
 * block and attaches inside engine_call; the ServiceAttachment it returns owns the handle and
 * detaches at most once. Both public statistics calls differ only in the options they hand to
 * run_db_stats. That function starts the service, then drives collect_stats_text with a query
 * closure and a test of whether the threads the start left behind still run. One status vector
 * serves the start and every later query.
 */
#include "fbapi/service.hpp"

#include <algorithm>
#include <utility>

#include "fbapi/engine_lifetime.hpp"
#include "fbapi/fb_client.hpp"
#include "fbapi/param_buffer.hpp"
#include "fbapi/param_buffers.hpp"
#include "fbapi/status.hpp"
#include "platform/own_threads.hpp"

namespace kestrune::fbapi {
namespace {

std::expected<std::string, std::string> run_db_stats(ServiceAttachment& service,
                                                     std::string_view path, std::uint32_t options,
                                                     const ReplyWatcher& watcher,
                                                     const Pause& pause) {
  // A bad path or option set fails here, before the service manager is called at all.
  auto start = build_stats_start(path, options);
  if (!start) return std::unexpected(std::move(start.error()));
  const FbClient& client = service.client();
  StatusVector status{};
  // engine_call reports the threads the start left in this process; service_runs below relies on
  // them.
  const platform::ThreadIds started = engine_call(EngineWork::service, [&] {
    client.isc_service_start(status.data(), service.handle(), nullptr,
                             static_cast<unsigned short>(start->size()), start->data());
  });
  if (call_failed(status)) return std::unexpected(status_text(client, status));

  // The single request item asks for the service output up to its end.
  const char request = static_cast<char>(abi::isc_info_svc_to_eof);
  // Without a wait bound (k_stats_query_items) a query waits for as long as
  // the service is not finished, which for a service whose thread is gone is
  // for ever.
  const ReplyQuery query = [&](std::span<char> reply) -> std::expected<void, std::string> {
    // Each query overwrites the shared status vector, so call_failed only sees the outcome of this
    // query.
    client.isc_service_query(status.data(), service.handle(), nullptr, k_stats_query_items.size(),
                             k_stats_query_items.data(), 1, &request,
                             static_cast<unsigned short>(reply.size()), reply.data());
    if (call_failed(status)) return std::unexpected(status_text(client, status));
    return {};
  };
  // Threads seen neither before nor after the start may be the service's:
  // then, as for a service run by a server, nothing here tells its end.
  const ServiceRuns service_runs = [&] {
    // This reads false only when ids were caught, none were lost and every one of them has ended;
    // any doubt counts as still running.
    return started.empty() || started.lost_some() ||
           std::ranges::any_of(started.ids(), platform::thread_runs);
  };
  return collect_stats_text(query, service_runs, watcher, pause);
}

}  // namespace

// The source is marked closed, so its end() and destructor skip the detach and only this object
// releases the handle.
ServiceAttachment::ServiceAttachment(ServiceAttachment&& other) noexcept
    : m_client(other.m_client),
      m_handle(other.m_handle),
      m_open(std::exchange(other.m_open, false)) {}

ServiceAttachment::~ServiceAttachment() { end(); }

void ServiceAttachment::end() noexcept {
  // The exchange makes end() idempotent: a later call, or the destructor after an explicit end(),
  // returns here.
  if (!std::exchange(m_open, false)) return;
  StatusVector status{};
  m_client->isc_service_detach(status.data(), &m_handle);
}

std::expected<ServiceAttachment, std::string> attach_service(const FbClient& client,
                                                             const ConnectionText& where,
                                                             std::string_view user,
                                                             std::string_view password) {
  const std::string name = service_manager_name(where.host);
  // Lengths go to the library as unsigned short, so 0xFFFF is the longest name that is passed
  // without truncation.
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
  // From here the attachment owns the handle and detaches it on destruction.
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
