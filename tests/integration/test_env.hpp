#pragma once

// Where the integration tests find their databases and the server.
//
// scripts/prepare_test_databases.sh BUILD_DIR writes the databases into
// BUILD_DIR/testdata (or $KESTRUNE_TESTDATA). The server copies, owned by the
// server's user, live in $KESTRUNE_SERVER_DATA; $KESTRUNE_SERVER names the host
// when a server answers, with the SYSDBA password in $KESTRUNE_SERVER_PASSWORD.
//
// The Firebird 4.0 server (scripts/firebird4_server.sh) is named the same way
// by $KESTRUNE_SERVER4 and $KESTRUNE_SERVER4_DATA (its folder as that server
// sees it); its own tools run through the command in $KESTRUNE_SERVER4_TOOL.
//
// Those files are shared by every test process and only ever copied: each
// process analyses copies of its own (database_copies.hpp).
//
// Run by hand without them the tests skip with a message; under CI (CI=true)
// a missing database or server is a failure.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "database_copies.hpp"

namespace kestrune::testing {

inline std::string env_or(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::move(fallback);
}

inline bool running_under_ci() { return env_or("CI", "") == "true"; }

inline std::filesystem::path testdata_dir() {
  return env_or("KESTRUNE_TESTDATA", KESTRUNE_TESTDATA_DEFAULT);
}

// Path of this process's own copy of an embedded-mode test database, e.g.
// "sample_8k.fdb" (database_copies.hpp).
inline std::string embedded_db(std::string_view name) {
  static PrivateDatabaseCopies copies;
  return copies.of(testdata_dir(), name);
}

struct TestServer;
inline ServerDatabaseCopies& server_copies(const TestServer& server);

// One server of the tests: the variables that name it, and the one that gives
// the command prefix running its own tools (none: the host's tools).
struct TestServer {
  const char* label;
  const char* host_variable;
  const char* data_variable;
  const char* tool_variable;

  std::string host() const { return env_or(host_variable, ""); }
  std::string tool() const { return tool_variable ? env_or(tool_variable, "") : ""; }
  bool ready() const { return !host().empty() && (!tool_variable || !tool().empty()); }
  std::string missing_text() const {
    return std::string("no ") + label + " server for the tests (" + host_variable +
           (tool_variable ? std::string(" or ") + tool_variable : std::string()) + " unset)";
  }
  // The folder of the server's shared copies of the test databases, as the
  // server sees it: only ever copied from.
  std::string data_folder() const { return env_or(data_variable, ""); }
  // This process's own copy of a test database on the server, as the server sees it.
  std::string path(std::string_view name) const { return server_copies(*this).of(name); }
  // Connection text of that copy: "127.0.0.1:/path/name".
  std::string db(std::string_view name) const { return host() + ":" + path(name); }
  // Connection text for a database of `name` that the test makes itself, in
  // the folder of this process's copies on the server, which goes with them.
  std::string new_db(std::string_view name) const {
    return host() + ":" + server_copies(*this).place(name);
  }
};

inline ServerDatabaseCopies& server_copies(const TestServer& server) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<ServerDatabaseCopies>> by_server;
  const std::scoped_lock lock(mutex);
  auto& copies = by_server[server.label];
  if (!copies) copies = std::make_unique<ServerDatabaseCopies>(server.data_folder(), server.tool());
  return *copies;
}

inline constexpr TestServer k_firebird3_server{"Firebird3", "KESTRUNE_SERVER",
                                               "KESTRUNE_SERVER_DATA", nullptr};
inline constexpr TestServer k_firebird4_server{"Firebird4", "KESTRUNE_SERVER4",
                                               "KESTRUNE_SERVER4_DATA", "KESTRUNE_SERVER4_TOOL"};
// Every server that the comparisons with Firebird's own tools run against.
inline constexpr TestServer k_test_servers[] = {k_firebird3_server, k_firebird4_server};

inline std::string test_server_name(const ::testing::TestParamInfo<TestServer>& info) {
  return info.param.label;
}

// How the test listing shows a server of the table.
inline void PrintTo(const TestServer& server, std::ostream* out) { *out << server.label; }

inline std::string server_host() { return k_firebird3_server.host(); }
inline std::string server_password() { return env_or("KESTRUNE_SERVER_PASSWORD", "masterkey"); }

// This process's copy of a database on the 3.0 server.
inline std::string server_db(std::string_view name) { return k_firebird3_server.db(name); }

}  // namespace kestrune::testing

#define KESTRUNE_MISSING(what)                                      \
  do {                                                              \
    if (::kestrune::testing::running_under_ci()) {                  \
      FAIL() << what << " (required under CI)";                     \
    } else {                                                        \
      GTEST_SKIP() << what << "; run scripts/test.sh to set it up"; \
    }                                                               \
  } while (0)

// Skips (or fails under CI) unless the named test database was made.
#define KESTRUNE_REQUIRE_DB(name)                                                         \
  do {                                                                                    \
    if (!std::filesystem::exists(::kestrune::testing::testdata_dir() / (name)))           \
      KESTRUNE_MISSING("test database " << (::kestrune::testing::testdata_dir() / (name)) \
                                        << " not found");                                 \
  } while (0)

// Skips (or fails under CI) unless a Firebird server answers for the tests.
#define KESTRUNE_REQUIRE_SERVER() \
  KESTRUNE_REQUIRE_TEST_SERVER(::kestrune::testing::k_firebird3_server)

// The same for one server of the table.
#define KESTRUNE_REQUIRE_TEST_SERVER(server)                          \
  do {                                                                \
    if (!(server).ready()) KESTRUNE_MISSING((server).missing_text()); \
  } while (0)
