#include "analysis/database_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch_folder.hpp"

namespace kestrune::analysis {
namespace {

class DatabaseFileCheck : public testing::ScratchFolder {};

TEST_F(DatabaseFileCheck, OnlyWhatIsNotAFileIsRefused) {
  namespace fs = std::filesystem;
  const fs::path dir = folder();
  write_pages("real.fdb", 4096, {1});
  fs::create_directory(dir / "folder.fdb");
  ASSERT_EQ(::mkfifo((dir / "fifo.fdb").c_str(), 0600), 0);
  fs::create_symlink("real.fdb", dir / "to_real.fdb");
  fs::create_symlink("folder.fdb", dir / "to_folder.fdb");
  fs::create_symlink("loop_b.fdb", dir / "loop_a.fdb");
  fs::create_symlink("loop_a.fdb", dir / "loop_b.fdb");
  fs::create_symlink("missing.fdb", dir / "dangling.fdb");

  struct Case {
    const char* name;
    std::string refusal;  // empty: the path goes on to the engine
  };
  const std::vector<Case> cases = {
      {"real.fdb", ""},
      {"to_real.fdb", ""},
      {"missing.fdb", ""},   // may be an alias the engine knows
      {"dangling.fdb", ""},  // the engine says what is wrong with it
      {"folder.fdb", "é uma pasta, não um arquivo de banco de dados"},
      {"to_folder.fdb", "é uma pasta, não um arquivo de banco de dados"},
      {"fifo.fdb", "não é um arquivo comum (FIFO, dispositivo ou socket)"},
      {"loop_a.fdb", "laço de links simbólicos"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / c.name).string();
    const auto checked = check_database_file(path);
    if (c.refusal.empty()) {
      EXPECT_TRUE(checked.has_value()) << checked.error();
    } else {
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error(), path + ": " + c.refusal);
    }
  }
  EXPECT_EQ(check_database_file("/dev/null").error(),
            "/dev/null: não é um arquivo comum (FIFO, dispositivo ou socket)");
}

}  // namespace
}  // namespace kestrune::analysis
