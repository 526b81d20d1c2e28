// The check made before the engine opens a local database, on databases that
// the engines made, Firebird 3.0's here and Firebird 4.0's in its own root:
// none of them is taken for a damaged one.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "analysis/database_files.hpp"
#include "command_output.hpp"
#include "multi_file_databases.hpp"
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

// Every multi-file database made in `folder` passes whole; the shadow still
// active is named as one.
void expect_every_way_of_making_several_files(const fs::path& folder) {
  for (const MultiFileDatabase& db : k_multi_file_databases) {
    SCOPED_TRACE(db.first);
    const auto checked = analysis::check_local_database((folder / db.first).string());
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(checked->size(), db.files);
  }
  const std::string active = (folder / k_active_shadow).string();
  const auto checked = analysis::check_local_database(active);
  ASSERT_FALSE(checked);
  EXPECT_TRUE(checked.error().starts_with(active +
                                          ": é um arquivo de sombra (shadow) ativo da base " +
                                          (folder / "db.fdb").string() + ", não uma base"))
      << checked.error();
}

// A fresh folder under the system's temporary folder; empty on failure.
std::string fresh_folder(const std::string& lead) {
  std::string pattern = (fs::temp_directory_path() / (lead + "-XXXXXX")).string();
  return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

TEST(LocalDatabaseCheck, EveryWayOfMakingSeveralFilesPasses) {
  if (run_command("command -v isql-fb gfix gbak >/dev/null").status != 0)
    KESTRUNE_MISSING("isql-fb, gfix or gbak not found");
  const std::string folder = fresh_folder("kestrune-several");
  ASSERT_FALSE(folder.empty());
  fs::create_directory(fs::path(folder) / "lock");
  const auto made =
      make_multi_file_databases("FIREBIRD_LOCK=" + shell_quote(folder + "/lock"), folder + "/made");
  EXPECT_EQ(made.status, 0) << made.out;
  if (made.status == 0) expect_every_way_of_making_several_files(fs::path(folder) / "made");
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// Made in the 4.0 root at a path of its own /tmp, then copied to the same
// path here, so that the names the headers hold lead to the copies.
TEST(LocalDatabaseCheck, EveryWayOfMakingSeveralFilesPassesInFirebird4) {
  const TestServer& server = k_firebird4_server;
  KESTRUNE_REQUIRE_TEST_SERVER(server);
  const std::string folder = fresh_folder("kestrune-several4");
  ASSERT_FALSE(folder.empty());
  const std::string made_folder = folder + "/made";
  const auto made = make_multi_file_databases(server.tool(), made_folder);
  EXPECT_EQ(made.status, 0) << made.out;
  const auto listed = run_command(server.tool() + " ls " + shell_quote(made_folder));
  fs::create_directory(made_folder);
  for (std::size_t at = 0, end = 0; made.status == 0 && at < listed.out.size(); at = end + 1) {
    end = listed.out.find('\n', at);
    const std::string name = listed.out.substr(at, end - at);
    const std::string file = made_folder + "/" + name;
    EXPECT_EQ(
        run_command(server.tool() + " cat " + shell_quote(file) + " >" + shell_quote(file)).status,
        0)
        << name;
  }
  if (made.status == 0) expect_every_way_of_making_several_files(made_folder);
  run_command(server.tool() + " rm -rf " + shell_quote(folder));
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace kestrune::testing
