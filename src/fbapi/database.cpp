/*
 * Attaches to a database, starts one transaction and hands both to a DbConnection that owns them.
 * attach_database checks the path length, builds the parameter buffer and attaches through
 * engine_call, so the process's signal handling is put back; if the transaction cannot start, it
 * detaches before failing.
 */
#include "fbapi/database.hpp"

#include <fmt/format.h>

#include <utility>

#include "fbapi/engine_lifetime.hpp"
#include "fbapi/fb_client.hpp"
#include "fbapi/param_buffer.hpp"
#include "fbapi/param_buffers.hpp"
#include "fbapi/status.hpp"

namespace kestrune::fbapi {

// The moved-from connection gives up ownership, so only one of the two ends the attachment.
DbConnection::DbConnection(DbConnection&& other) noexcept
    : m_client(other.m_client),
      m_database(other.m_database),
      m_transaction(other.m_transaction),
      m_through_server(other.m_through_server),
      m_open(std::exchange(other.m_open, false)) {}

DbConnection::~DbConnection() { end(); }

void DbConnection::end() noexcept {
  // The exchange makes a second end(), and the destructor after end(), do nothing.
  if (!std::exchange(m_open, false)) return;
  StatusVector status{};
  // The status is not checked after the rollback, so the detach is made whatever the rollback
  // answered.
  m_client->isc_rollback_transaction(status.data(), &m_transaction);
  m_client->isc_detach_database(status.data(), &m_database);
}

std::expected<DbConnection, std::string> attach_database(const FbClient& client,
                                                         const ConnectionText& where,
                                                         std::string_view user,
                                                         std::string_view password) {
  const std::string_view database = where.whole;
  // The length travels as a signed 16-bit count.
  constexpr std::size_t k_max_database = 0x7FFF;
  if (database.size() > k_max_database) {
    return std::unexpected(too_long_text("caminho da base", database.size(), k_max_database));
  }
  auto dpb = build_dpb(user, password);
  if (!dpb) return std::unexpected(std::move(dpb.error()));

  StatusVector status{};
  abi::isc_db_handle db = 0;
  engine_call(EngineWork::attachment, [&] {
    client.isc_attach_database(status.data(), static_cast<short>(database.size()), database.data(),
                               &db, static_cast<short>(dpb->size()), dpb->data());
  });
  if (call_failed(status)) return std::unexpected("conexao: " + status_text(client, status));

  abi::isc_tr_handle tr = 0;
  // One database: a count of 1, then its handle's address, the TPB length as an int, and the TPB.
  client.isc_start_transaction(status.data(), &tr, 1, &db, static_cast<int>(k_tpb.size()),
                               k_tpb.data());
  if (call_failed(status)) {
    // The error text is taken before the detach, which uses its own status vector.
    std::string text = status_text(client, status);
    StatusVector detach_status{};
    client.isc_detach_database(detach_status.data(), &db);
    return std::unexpected("transacao: " + text);
  }
  return DbConnection(client, db, tr, where.host.has_value());
}

}  // namespace kestrune::fbapi
