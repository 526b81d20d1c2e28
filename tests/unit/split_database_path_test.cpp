/*
 * Checks split_database_path against a table of connection strings and the host and path each
 * should give. The cases show that a host is split off only when the first colon stands at index
 * two or later and the text does not begin with two backslashes; a colon at index 0 or 1 ("a:b",
 * "[::1]:db") leaves the whole text as the path.
 */
#include "fbapi/service.hpp"

#include <gtest/gtest.h>

namespace kestrune::fbapi {
namespace {

struct SplitCase {
  const char* database;
  const char* host;  // nullptr: no host
  const char* path;
};

TEST(SplitDatabasePath, HostOnlyWhenTheFirstColonStandsAtTwoOrLater) {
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
      {"[::1]:db", nullptr, "[::1]:db"},
      {"127.0.0.1:/var/db/a:b.fdb", "127.0.0.1", "/var/db/a:b.fdb"},
      {" host :x", " host ", "x"},
      {"", nullptr, ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.database);
    const DatabasePath split = split_database_path(c.database);
    // A null host in the table means the split must carry none; otherwise the ASSERT stops the
    // case before the empty optional would be dereferenced.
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
