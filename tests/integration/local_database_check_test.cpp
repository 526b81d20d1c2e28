// The check made before the engine opens a local database, on databases that
// the engine made: none of them is taken for a damaged one.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "analysis/database_files.hpp"
#include "test_env.hpp"

namespace kestrune::testing {
namespace {

TEST(LocalDatabaseCheck, EveryRealDatabasePasses) {
  struct Case {
    const char* name;
    std::size_t files;
  };
  for (const Case& c :
       {Case{"sample_4k.fdb", 1}, Case{"sample_8k.fdb", 1}, Case{"sample_16k.fdb", 1},
        Case{"employee.fdb", 1}, Case{"two_files.fdb", 2}}) {
    SCOPED_TRACE(c.name);
    KESTRUNE_REQUIRE_DB(c.name);
    const auto checked = analysis::check_local_database(embedded_db(c.name));
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(checked->size(), c.files);
  }
}

}  // namespace
}  // namespace kestrune::testing
