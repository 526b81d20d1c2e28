/*
 * Checks how a database text splits into an optional host and a path, and two uses of that split:
 * the service manager's name on the same host and the path given for statistics. Every split keeps
 * the whole text unchanged, and each case states the expected host, or none, and the path.
 */
#include "fbapi/connection_text.hpp"

#include <gtest/gtest.h>

namespace kestrune::fbapi {
namespace {

struct SplitCase {
  const char* database;
  const char* host;  // nullptr: no host
  const char* path;
};

// A one-letter prefix reads as a drive (a:b), while two letters make a host (ab:x). An empty
// prefix, a UNC path, an unclosed bracket or nothing after the colon leave no host. inet URLs keep
// the scheme and host up to the next slash, but only in lower case: INET splits at its first
// colon.
TEST(SplitDatabasePath, ReadAsFirebirdsClientReadsIt) {
  constexpr SplitCase cases[] = {
      {"C:\\data\\db.fdb", nullptr, "C:\\data\\db.fdb"},
      {"server:C:\\data\\db.fdb", "server", "C:\\data\\db.fdb"},
      {"server/3051:/data/db.fdb", "server/3051", "/data/db.fdb"},
      {"\\\\server\\share\\db.fdb", nullptr, "\\\\server\\share\\db.fdb"},
      {"\\\\srv:x", nullptr, "\\\\srv:x"},
      {"employee", nullptr, "employee"},
      {"localhost:employee", "localhost", "employee"},
      {"ab:x", "ab", "x"},
      {":db", nullptr, ":db"},
      {"a:b", nullptr, "a:b"},
      {"[::1]:db", "[::1]", "db"},
      {"[::1]:/var/db/a:b.fdb", "[::1]", "/var/db/a:b.fdb"},
      {"[::1]/3051:/data/db.fdb", "[::1]/3051", "/data/db.fdb"},
      {"[fe80::1%eth0]:db", "[fe80::1%eth0]", "db"},
      {"[::1]", nullptr, "[::1]"},
      {"[::1]:", nullptr, "[::1]:"},
      {"[::1/db:x", nullptr, "[::1/db:x"},
      {"inet://server:3051//data/db.fdb", "inet://server:3051", "/data/db.fdb"},
      {"inet://server/C:\\data\\db.fdb", "inet://server", "C:\\data\\db.fdb"},
      {"inet4://127.0.0.1/employee", "inet4://127.0.0.1", "employee"},
      {"inet6://[::1]:3050//data/db.fdb", "inet6://[::1]:3050", "/data/db.fdb"},
      {"inet:///data/db.fdb", "inet://", "/data/db.fdb"},
      {"inet://employee", "inet://", "employee"},
      {"INET://server/x", "INET", "//server/x"},
      {"127.0.0.1:/var/db/a:b.fdb", "127.0.0.1", "/var/db/a:b.fdb"},
      {" host :x", " host ", "x"},
      {"", nullptr, ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.database);
    const ConnectionText split = split_database_path(c.database);
    EXPECT_EQ(split.whole, c.database);
    if (c.host == nullptr) {
      EXPECT_FALSE(split.host.has_value());
    } else {
      ASSERT_TRUE(split.host.has_value());
      EXPECT_EQ(*split.host, c.host);
    }
    EXPECT_EQ(split.path, c.path);
  }
}

}  // namespace
}  // namespace kestrune::fbapi

namespace kestrune::fbapi {
namespace {

TEST(ServiceManagerName, SameFormAsTheConnectionText) {
  struct Case {
    const char* database;
    const char* name;
  };
  // Colon forms put service_mgr after the host and a colon, and inet URLs put it after a slash; an
  // inet text with an empty host gives the scheme followed directly by the name.
  constexpr Case cases[] = {
      {"/data/db.fdb", "service_mgr"},
      {"server:/data/db.fdb", "server:service_mgr"},
      {"server/3051:/data/db.fdb", "server/3051:service_mgr"},
      {"[::1]:/data/db.fdb", "[::1]:service_mgr"},
      {"[::1]/3051:/data/db.fdb", "[::1]/3051:service_mgr"},
      {"inet://server:3051//data/db.fdb", "inet://server:3051/service_mgr"},
      {"inet6://[::1]//data/db.fdb", "inet6://[::1]/service_mgr"},
      {"inet4:///data/db.fdb", "inet4://service_mgr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.database);
    EXPECT_EQ(service_manager_name(split_database_path(c.database).host), c.name);
  }
}

TEST(StatisticsPath, ALocalPathNeverReadsAsASwitch) {
  struct Case {
    const char* database;
    const char* path;
  };
  // A local path starting with a dash gets ./ in front so it cannot be read as a switch; a text
  // with a host gives its path alone.
  constexpr Case cases[] = {
      {"-a", "./-a"},
      {"-z.fdb", "./-z.fdb"},
      {"/data/-a", "/data/-a"},
      {"db-a.fdb", "db-a.fdb"},
      {"server:/data/db.fdb", "/data/db.fdb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.database);
    EXPECT_EQ(statistics_path(split_database_path(c.database)), c.path);
  }
}

}  // namespace
}  // namespace kestrune::fbapi
