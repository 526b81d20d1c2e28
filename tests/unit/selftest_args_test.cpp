#include "app/selftest_args.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_settings.hpp"

namespace kestrune::app {
namespace {

struct ArgsCase {
  std::vector<std::string> args;
  std::string database, user, password;
  bool census, blobs, dup_scan;
};

TEST(SelftestParams, PositionalsOptionsAndDefaults) {
  const std::string pw = build::k_default_password;
  const ArgsCase cases[] = {
      {{}, "", "SYSDBA", pw, true, true, false},
      {{"--dup", "/db.fdb"}, "/db.fdb", "SYSDBA", pw, true, true, true},
      {{"a", "u", "p", "extra", "--no-blobs"}, "a", "u", "p", true, false, false},
      {{"--no-census", "db", "--no-census", "u"}, "db", "u", pw, false, true, false},
      // Capitals and appended values are not the options; "--" alone is an ignored option.
      {{"--DUP", "--no-census=1", "--", "db"}, "db", "SYSDBA", pw, true, true, false},
      // A single dash, a single character and an empty text are positional.
      {{"-x", "", "y"}, "-x", "", "y", true, true, false},
      {{"-", "--no-blobs", "--dup"}, "-", "SYSDBA", pw, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto params = selftest_params(c.args);
    EXPECT_EQ(params.database, c.database);
    EXPECT_EQ(params.user, c.user);
    EXPECT_EQ(params.password, c.password);
    EXPECT_EQ(params.census, c.census);
    EXPECT_EQ(params.blobs, c.blobs);
    EXPECT_EQ(params.dupScan, c.dup_scan);
    EXPECT_FALSE(params.fbclient.has_value());
    EXPECT_FALSE(params.dupTop.has_value());
    EXPECT_EQ(params.dupMinMb, 0.0);
    EXPECT_FALSE(params.dupOffset.has_value());
    EXPECT_FALSE(params.dupLength.has_value());
    EXPECT_FALSE(params.hostFile.has_value());
  }
}

TEST(ProgressLine, ShowsStageAndMessageOnly) {
  EXPECT_EQ(progress_line("blobs", "BLOBs 1/3 · T.C"), "[blobs] BLOBs 1/3 · T.C\n");
}

// Names come from the database: whatever they hold must not drive the
// terminal the lines are read on.
TEST(ProgressLine, ControlCharactersAreShownEscaped) {
  const struct {
    const char* what;
    std::string msg;
    std::string shown;
  } cases[] = {
      {"escape sequences and a bell", "BLOBs 1/1 · t\x1b]0;PWN\x07\x1b[2J.C",
       R"(BLOBs 1/1 · t\x1b]0;PWN\x07\x1b[2J.C)"},
      {"line feed, carriage return and tab", "x\ny\rz\tw", R"(x\ny\rz\tw)"},
      {"NUL, the last C0 control and DEL", std::string("a\0b\x1f\x7f", 5), R"(a\x00b\x1f\x7f)"},
      {"C1 controls", "\u0085 \u009b6n \u0080", R"(\u0085 \u009b6n \u0080)"},
      {"invalid UTF-8 is repaired, not passed on", "a\x9b\xc2", "a\uFFFD\uFFFD"},
      {"printable text unchanged, backslash and accents included",
       "C:\\dados\\Produção €😀 \u00a0\u00ff", "C:\\dados\\Produção €😀 \u00a0\u00ff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(progress_line("blobs", c.msg), "[blobs] " + c.shown + "\n");
  }
  // An error of several lines, one per library tried, keeps its lines; every
  // other control character is escaped there too.
  EXPECT_EQ(error_line("nao consegui:\n/a: x\x1b\n/b: y"),
            "ERRO: nao consegui:\n/a: x\\x1b\n/b: y\n");
}

}  // namespace
}  // namespace kestrune::app
