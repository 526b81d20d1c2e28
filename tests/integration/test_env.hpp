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
// Run by hand without them the tests skip with a message; under CI (CI=true)
// a missing database or server is a failure.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

namespace kestrune::testing {

inline std::string env_or(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::move(fallback);
}

inline bool running_under_ci() { return env_or("CI", "") == "true"; }

inline std::filesystem::path testdata_dir() {
  return env_or("KESTRUNE_TESTDATA", KESTRUNE_TESTDATA_DEFAULT);
}

// This process's own copies of the test databases, made on first use in a
// folder that goes when the process ends. The embedded engine holds a
// database file for one process at a time, so tests that run side by side
// each open their own copy.
class PrivateDatabaseCopies {
 public:
  PrivateDatabaseCopies() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kestrune-testdb-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) m_folder = pattern;
  }
  PrivateDatabaseCopies(const PrivateDatabaseCopies&) = delete;
  PrivateDatabaseCopies& operator=(const PrivateDatabaseCopies&) = delete;
  ~PrivateDatabaseCopies() {
    std::error_code ignored;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
  }

  // The copy of `name`; the test data folder's own path when there is no
  // such database (the caller then finds it missing) or no copy can be made.
  std::string of(std::string_view name) {
    const std::filesystem::path source = testdata_dir() / std::string(name);
    const std::scoped_lock lock(m_mutex);
    if (m_folder.empty() || !std::filesystem::is_regular_file(source)) return source.string();
    const std::filesystem::path copy = m_folder / std::string(name);
    std::error_code failed;
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::skip_existing, failed);
    return failed ? source.string() : copy.string();
  }

 private:
  std::filesystem::path m_folder;
  std::mutex m_mutex;
};

// Path of an embedded-mode database, e.g. "sample_8k.fdb": this process's
// own copy of it.
inline std::string embedded_db(std::string_view name) {
  static PrivateDatabaseCopies copies;
  return copies.of(name);
}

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
  // The server's copy of a database, as the server sees it.
  std::string path(std::string_view name) const {
    return (std::filesystem::path(env_or(data_variable, "")) / std::string(name)).string();
  }
  // Connection text of the server's copy of a database: "127.0.0.1:/path/name".
  std::string db(std::string_view name) const { return host() + ":" + path(name); }
};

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

// The 3.0 server's copy of a database.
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

// Skips (or fails under CI) unless the named test database exists.
#define KESTRUNE_REQUIRE_DB(name)                                                 \
  do {                                                                            \
    if (!std::filesystem::exists(::kestrune::testing::embedded_db(name)))         \
      KESTRUNE_MISSING("test database " << ::kestrune::testing::embedded_db(name) \
                                        << " not found");                         \
  } while (0)

// Skips (or fails under CI) unless a Firebird server answers for the tests.
#define KESTRUNE_REQUIRE_SERVER() \
  KESTRUNE_REQUIRE_TEST_SERVER(::kestrune::testing::k_firebird3_server)

// The same for one server of the table.
#define KESTRUNE_REQUIRE_TEST_SERVER(server)                          \
  do {                                                                \
    if (!(server).ready()) KESTRUNE_MISSING((server).missing_text()); \
  } while (0)
