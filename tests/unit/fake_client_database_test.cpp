/*
 * Tests attach_database over a fake client. It checks the database string, DPB and TPB handed to
 * the client; that ending a connection runs rollback and then detach exactly once, even when
 * rollback fails; that an attach or start failure leaves nothing held; and that over-long values
 * are refused before any client call.
 */
#include <gtest/gtest.h>

#include <string>

#include "fake_client_fixture.hpp"
#include "fbapi/database.hpp"
#include "fbapi/param_buffers.hpp"

namespace kestrune::fbapi {
namespace {

class AttachDatabase : public fake::FakeClientTest {};

TEST_F(AttachDatabase, PassesTheBuffersAndEndsWithRollbackThenDetach) {
  {
    // The host prefix is kept as part of the one database string passed to the client, as the next
    // check shows.
    auto connection = attach_database(client(), split_database_path("127.0.0.1:/data/Crédito.fdb"),
                                      "SYSDBA", "pw");
    ASSERT_TRUE(connection.has_value()) << connection.error();
    EXPECT_EQ(state().database, "127.0.0.1:/data/Crédito.fdb");
    EXPECT_EQ(state().dpb, build_dpb("SYSDBA", "pw").value());
    EXPECT_EQ(state().tpb, std::string(k_tpb.begin(), k_tpb.end()));
    EXPECT_EQ(state().open_attachments, 1);
    EXPECT_EQ(state().open_transactions, 1);

    // Ends explicitly here and again on leaving the block. The counts below show the second end
    // does nothing.
    connection->end();
    EXPECT_EQ(state().held(), 0);
  }
  // Ending twice (explicitly, then by destruction) releases once.
  EXPECT_EQ(state().calls.rollback, 1);
  EXPECT_EQ(state().calls.detach, 1);
}

TEST_F(AttachDatabase, DestructionEndsTheConnectionEvenWhenRollbackFails) {
  // Rollback fails, yet detach still runs, so the destructor never leaves an attachment open.
  state().failures["isc_rollback_transaction"] = fake::failing(335544332, {"gone"});
  { ASSERT_TRUE(attach_database(client(), split_database_path("db"), "u", "p").has_value()); }
  EXPECT_EQ(state().calls.rollback, 1);
  EXPECT_EQ(state().calls.detach, 1);
  EXPECT_EQ(state().open_attachments, 0);
}

TEST_F(AttachDatabase, FailuresHoldNothing) {
  struct Case {
    const char* entry_point;
    std::string error;
    int starts;
    int detaches;
  };
  const Case cases[] = {
      {"isc_attach_database", "conexao: unavailable database", 0, 0},
      {"isc_start_transaction", "transacao: unavailable database", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry_point);
    // Clears calls and failures so each case counts only its own calls.
    state().reset();
    state().failures[c.entry_point] = fake::failing(335544375, {"unavailable database"});
    const auto connection = attach_database(client(), split_database_path("db"), "u", "p");
    ASSERT_FALSE(connection.has_value());
    EXPECT_EQ(connection.error(), c.error);
    EXPECT_EQ(state().calls.start, c.starts);
    EXPECT_EQ(state().calls.detach, c.detaches);
    EXPECT_EQ(state().calls.rollback, 0);
    EXPECT_EQ(state().held(), 0);
  }
}

TEST_F(AttachDatabase, ValuesTooLongAreRefusedBeforeAnyCall) {
  struct Case {
    std::string database;
    std::string user;
    std::string password;
    std::string error;
  };
  // Limits are in bytes: 32767 for the path, 255 for user and password. The message reports the
  // actual size.
  const Case cases[] = {
      {std::string(32768, 'd'), "u", "p", "caminho da base com 32768 bytes (maximo 32767 bytes)"},
      {"db", std::string(256, 'u'), "p", "usuario com 256 bytes (maximo 255 bytes)"},
      {"db", "u", std::string(300, 'p'), "senha com 300 bytes (maximo 255 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const auto connection =
        attach_database(client(), split_database_path(c.database), c.user, c.password);
    ASSERT_FALSE(connection.has_value());
    EXPECT_EQ(connection.error(), c.error);
  }
  EXPECT_EQ(state().calls.attach, 0);

  // The path at exactly 32767 bytes is accepted and reaches the client whole.
  auto longest = attach_database(client(), split_database_path(std::string(32767, 'd')), "u", "p");
  ASSERT_TRUE(longest.has_value()) << longest.error();
  EXPECT_EQ(state().database.size(), 32767u);
}

}  // namespace
}  // namespace kestrune::fbapi
