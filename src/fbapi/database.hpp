#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "fbapi/client_abi.hpp"
#include "fbapi/connection_text.hpp"

namespace kestrune::fbapi {

struct FbClient;

// An attachment with its one read-only transaction. Ending it rolls the
// transaction back and detaches (the detach is made even when the rollback
// fails); that happens at end() or on destruction, whichever comes first.
class DbConnection {
 public:
  DbConnection(const FbClient& client, abi::isc_db_handle database, abi::isc_tr_handle transaction,
               bool through_server)
      : m_client(&client),
        m_database(database),
        m_transaction(transaction),
        m_through_server(through_server) {}
  DbConnection(DbConnection&& other) noexcept;
  DbConnection& operator=(DbConnection&&) = delete;
  DbConnection(const DbConnection&) = delete;
  DbConnection& operator=(const DbConnection&) = delete;
  ~DbConnection();

  void end() noexcept;

  const FbClient& client() const { return *m_client; }
  abi::isc_db_handle* database_handle() { return &m_database; }
  abi::isc_tr_handle* transaction_handle() { return &m_transaction; }
  // Whether the connection text named a server: every call is then a round
  // trip to it, where with a local path the engine runs in this process.
  bool through_server() const { return m_through_server; }

 private:
  const FbClient* m_client;
  abi::isc_db_handle m_database;
  abi::isc_tr_handle m_transaction;
  bool m_through_server;
  bool m_open = true;
};

// Attaches to the database that `where` names (its whole text goes to the
// engine) and starts the transaction. Fails with "conexao: …" or
// "transacao: …" (then already detached), or, before any call, when a value
// is too long for its field.
std::expected<DbConnection, std::string> attach_database(const FbClient& client,
                                                         const ConnectionText& where,
                                                         std::string_view user,
                                                         std::string_view password);

}  // namespace kestrune::fbapi
