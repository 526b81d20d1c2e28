// The check made before the engine opens a local database, on databases that
// the engines made, Firebird 3.0's here and Firebird 4.0's in its own root:
// none of them is taken for a damaged one.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "analysis/database_files.hpp"
#include "command_output.hpp"
#include "test_env.hpp"

namespace kestrune::testing {
namespace {

namespace fs = std::filesystem;

struct RealDatabase {
  const char* name;
  std::size_t files;
};

constexpr RealDatabase k_real_databases[] = {
    {"sample_4k.fdb", 1}, {"sample_8k.fdb", 1}, {"sample_16k.fdb", 1},
    {"employee.fdb", 1},  {"two_files.fdb", 2},
};

TEST(LocalDatabaseCheck, EveryRealDatabasePasses) {
  for (const RealDatabase& db : k_real_databases) {
    SCOPED_TRACE(db.name);
    KESTRUNE_REQUIRE_DB(db.name);
    const auto checked = analysis::check_local_database(embedded_db(db.name));
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(checked->size(), db.files);
  }
}

// The 4.0 engine's files (on-disk structure 13), copied out of its root; the
// copy of the first file of two names the copy of the second.
TEST(LocalDatabaseCheck, EveryFirebird4DatabasePasses) {
  const TestServer& server = k_firebird4_server;
  KESTRUNE_REQUIRE_TEST_SERVER(server);
  const fs::path made = fs::path(server.data_folder()).parent_path() / "build" / "testdata";
  const fs::path here =
      fs::path(::testing::TempDir()) / ("kestrune-fb4-" + std::to_string(getpid()));
  fs::create_directories(here);
  const auto copy_out = [&](const std::string& name) {
    const auto copied = run_command(server.tool() + " cat " + shell_quote((made / name).string()) +
                                    " >" + shell_quote((here / name).string()));
    EXPECT_EQ(copied.status, 0) << name;
    return (here / name).string();
  };
  for (const RealDatabase& db : k_real_databases) {
    SCOPED_TRACE(db.name);
    const std::string first = copy_out(db.name);
    if (db.files == 2) {
      const std::string second = copy_out(std::string(db.name) + "2");
      ASSERT_TRUE(database_copies_detail::rename_continuation(first, second));
    }
    const auto checked = analysis::check_local_database(first);
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(checked->size(), db.files);
  }
  std::error_code ignored;
  fs::remove_all(here, ignored);
}

}  // namespace
}  // namespace kestrune::testing
