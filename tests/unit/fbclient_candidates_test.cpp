/*
 * Checks how the list of client library paths is built. fbclient_candidates_in takes
 * CandidatePlaces (executable folder, FIREBIRD value, root folders, system paths) and returns the
 * regular files found, in a fixed order. The CandidateTree fixture builds real files, links and
 * FIFOs in a temporary tree for each test. default_candidate_places reads the FIREBIRD variable
 * and the executable's folder. fbclient_load_order puts a trimmed user path first and the bare
 * soname last, with the found candidates between them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fbapi/candidates.hpp"

namespace kestrune::fbapi {
namespace {

namespace fs = std::filesystem;

class CandidateTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs and tests apart; remove_all clears anything left by
    // an interrupted run.
    m_root = fs::temp_directory_path() /
             ("kestrune_candidates_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    fs::create_directories(m_root);
  }
  void TearDown() override { fs::remove_all(m_root); }

  std::string path(const std::string& relative) const { return (m_root / relative).string(); }

  // Creates any missing parent folders, then a one-byte file.
  void touch(const std::string& relative) const {
    fs::create_directories(fs::path(path(relative)).parent_path());
    std::ofstream(path(relative)) << "x";
  }

  fs::path m_root;
};

TEST_F(CandidateTree, OrderReversalExistenceAndDuplicates) {
  touch("exe/libfbclient.so");
  touch("opt/Firebird_3_0/lib/libfbclient.so");
  touch("opt/Firebird_5_0/libfbclient.so");
  touch("opt/firebird/lib/libfbclient.so");
  touch("opt/firebird/libfbclient.so");
  touch("opt/readme.txt");
  touch("opt2/only/libfbclient.so");
  touch("sys/libfbclient.so.2");

  CandidatePlaces places;
  places.executable_folder = path("exe");
  places.firebird = path("opt/Firebird_5_0");  // reached again through the root
  places.roots = {path("opt"), path("missing_root"), path("opt2")};
  places.system_paths = {path("sys/libfbclient.so.2"), path("sys/absent.so.2")};

  // Order: executable folder, FIREBIRD folder, each root's subfolders, then system paths. Within a
  // folder, lib/libfbclient.so comes before libfbclient.so. The missing root and the absent system
  // path are dropped and readme.txt is ignored. The Firebird_5_0 library is listed twice because
  // duplicates are kept.
  const std::vector<std::string> expected = {
      path("exe/libfbclient.so"),
      path("opt/Firebird_5_0/libfbclient.so"),
      // Descending byte order: lower case before upper case, 5 before 3.
      path("opt/firebird/lib/libfbclient.so"),
      path("opt/firebird/libfbclient.so"),
      path("opt/Firebird_5_0/libfbclient.so"),
      path("opt/Firebird_3_0/lib/libfbclient.so"),
      path("opt2/only/libfbclient.so"),
      path("sys/libfbclient.so.2"),
  };
  EXPECT_EQ(fbclient_candidates_in(places), expected);
}

TEST_F(CandidateTree, FirebirdValueJoinedWithOrWithoutTrailingSeparator) {
  touch("fb/lib/libfbclient.so");
  touch("fb/libfbclient.so");
  const std::vector<std::string> expected = {path("fb/lib/libfbclient.so"),
                                             path("fb/libfbclient.so")};
  // A trailing slash gives the same paths, with no doubled separator.
  for (const std::string& value : {path("fb"), path("fb") + "/"}) {
    SCOPED_TRACE(value);
    CandidatePlaces places;
    places.firebird = value;
    EXPECT_EQ(fbclient_candidates_in(places), expected);
  }
}

TEST_F(CandidateTree, EmptyFirebirdValueGivesRelativePaths) {
  touch("fb/lib/libfbclient.so");
  const fs::path previous = fs::current_path();
  // An empty value is joined as a relative path. In fb, only lib/libfbclient.so exists. The
  // working folder is restored before the check so a failure cannot leave it changed.
  fs::current_path(path("fb"));
  CandidatePlaces places;
  places.firebird = "";
  const auto candidates = fbclient_candidates_in(places);
  fs::current_path(previous);
  EXPECT_EQ(candidates, std::vector<std::string>{"lib/libfbclient.so"});
}

// Only a regular file is a candidate, reached directly or through a link: a
// FIFO would hold the loader for ever.
TEST_F(CandidateTree, OnlyRegularFilesAreKeptLinksFollowed) {
  touch("real/libfbclient.so");
  for (const char* folder : {"linked", "dangling", "fifo", "folder", "loop", "to_fifo"})
    fs::create_directories(path(folder));
  fs::create_symlink(path("real/libfbclient.so"), path("linked/libfbclient.so"));
  fs::create_symlink(path("nowhere/libfbclient.so"), path("dangling/libfbclient.so"));
  ASSERT_EQ(::mkfifo(path("fifo/libfbclient.so").c_str(), 0600), 0);
  fs::create_directories(path("folder/libfbclient.so"));
  fs::create_symlink(path("loop/libfbclient.so"), path("loop/libfbclient.so"));
  fs::create_symlink(path("fifo/libfbclient.so"), path("to_fifo/libfbclient.so"));
  CandidatePlaces places;
  places.roots = {path("")};  // entries in descending order: to_fifo ... dangling
  // Only the regular file and the link to it are kept, in descending order. The dangling link, the
  // FIFO, the folder, the loop and the link to the FIFO are all dropped.
  EXPECT_EQ(fbclient_candidates_in(places),
            (std::vector<std::string>{path("real/libfbclient.so"), path("linked/libfbclient.so")}));
}

class FirebirdVariable : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved so TearDown can put the variable back for later tests.
    if (const char* value = std::getenv("FIREBIRD")) m_saved = value;
  }
  void TearDown() override {
    if (m_saved) {
      ::setenv("FIREBIRD", m_saved->c_str(), 1);
    } else {
      ::unsetenv("FIREBIRD");
    }
  }
  std::optional<std::string> m_saved;
};

TEST_F(FirebirdVariable, TakenAsIsUnlessNotValidUtf8) {
  struct Case {
    const char* value;  // nullptr: unset
    std::optional<std::string> expected;
  };
  // Unset gives nullopt. Surrounding spaces are kept, and an empty value stays an empty string,
  // distinct from unset. Valid UTF-8 such as "Fênix" is kept. A lone 0xFF and a lead byte 0xC3
  // with nothing after it both give nullopt.
  const Case cases[] = {
      {nullptr, std::nullopt},      {" /opt/fb ", " /opt/fb "},  {"", ""},
      {"/opt/Fênix", "/opt/Fênix"}, {"/opt/\xff", std::nullopt}, {"/opt/\xc3", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) {
      ::setenv("FIREBIRD", c.value, 1);
    } else {
      ::unsetenv("FIREBIRD");
    }
    EXPECT_EQ(default_candidate_places().firebird, c.expected);
  }
}

TEST(DefaultCandidatePlaces, ExecutableFolderIsTheTestBinarysFolder) {
  const auto places = default_candidate_places();
  ASSERT_TRUE(places.executable_folder.has_value());
  // Holds only if the test binary is named unit_tests.
  EXPECT_TRUE(fs::exists(fs::path(*places.executable_folder) / "unit_tests"));
}

TEST(FbclientLoadOrder, UserPathTrimmedFirstAndBareNameLast) {
  // The real search result, computed once, forms the middle of every expected list.
  const std::vector<std::string> found = fbclient_candidates();
  struct Case {
    std::optional<std::string> user_path;
    std::optional<std::string> first;
  };
  // Whitespace, including U+00A0, is trimmed from both ends. A blank value adds nothing, and a
  // padded path is trimmed down to the path.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {" \t\u00a0", std::nullopt},
      {"  /fb/libfbclient.so \n", "/fb/libfbclient.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user_path.value_or("(none)"));
    std::vector<std::string> expected;
    if (c.first) expected.push_back(*c.first);
    expected.insert(expected.end(), found.begin(), found.end());
    // The bare soname always comes last, left to the loader's own search.
    expected.push_back("libfbclient.so.2");
    EXPECT_EQ(fbclient_load_order(c.user_path), expected);
  }
}

}  // namespace
}  // namespace kestrune::fbapi
