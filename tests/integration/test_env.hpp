#pragma once

// Where the integration tests find their databases and the server.
//
// scripts/prepare_test_databases.sh BUILD_DIR writes the databases into
// BUILD_DIR/testdata (or $KESTRUNE_TESTDATA). The server copies, owned by the
// server's user, live in $KESTRUNE_SERVER_DATA; $KESTRUNE_SERVER names the host
// when a server answers, with the SYSDBA password in $KESTRUNE_SERVER_PASSWORD.
//
// Run by hand without them the tests skip with a message; under CI (CI=true)
// a missing database or server is a failure.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune::testing {

inline std::string env_or(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::move(fallback);
}

inline bool running_under_ci() { return env_or("CI", "") == "true"; }

inline std::filesystem::path testdata_dir() {
  return env_or("KESTRUNE_TESTDATA", KESTRUNE_TESTDATA_DEFAULT);
}

// Path of an embedded-mode database, e.g. "sample_8k.fdb".
inline std::string embedded_db(std::string_view name) {
  return (testdata_dir() / std::string(name)).string();
}

inline std::string server_host() { return env_or("KESTRUNE_SERVER", ""); }
inline std::string server_password() { return env_or("KESTRUNE_SERVER_PASSWORD", "masterkey"); }

// Connection text of the server's copy of a database: "127.0.0.1:/path/name".
inline std::string server_db(std::string_view name) {
  return server_host() + ":" +
         (std::filesystem::path(env_or("KESTRUNE_SERVER_DATA", "")) / std::string(name)).string();
}

}  // namespace kestrune::testing

#define KESTRUNE_MISSING(what)                                     \
  do {                                                             \
    if (::kestrune::testing::running_under_ci()) {                 \
      FAIL() << what << " (required under CI)";                    \
    } else {                                                       \
      GTEST_SKIP() << what << "; run scripts/test.sh to set it up"; \
    }                                                              \
  } while (0)

// Skips (or fails under CI) unless the named test database exists.
#define KESTRUNE_REQUIRE_DB(name)                                                   \
  do {                                                                              \
    if (!std::filesystem::exists(::kestrune::testing::embedded_db(name)))           \
      KESTRUNE_MISSING("test database " << ::kestrune::testing::embedded_db(name)   \
                                        << " not found");                           \
  } while (0)

// Skips (or fails under CI) unless a Firebird server answers for the tests.
#define KESTRUNE_REQUIRE_SERVER()                                             \
  do {                                                                        \
    if (::kestrune::testing::server_host().empty())                           \
      KESTRUNE_MISSING("no Firebird server for the tests (KESTRUNE_SERVER unset)"); \
  } while (0)
