/*
 * Exercises invoke_router, which reads a call's name and arguments and returns whether it handles
 * that name. For a handled name, it leaves an answer in the StandInCall's box as a resolved or
 * rejected text. Each test starts from quiet_deps, whose dependencies all fail or return nothing,
 * and replaces only the one the command under test reads. TempFolder gives the save_text tests a
 * folder of their own. Cancellation is set and cleared through free functions of the analysis
 * code, so the tests that can set it clear it afterwards and none leaks into the next.
 */
#include "app/router.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "analysis/cancel.hpp"
#include "stand_in_shell.hpp"

namespace {

using kestrune::app::invoke_router;
using kestrune::app::RouterDeps;
using kestrune::testing::StandInCall;
namespace fs = std::filesystem;

// Every member is filled, and params_from_json always fails, which is why analyze is answered at
// once in the dispatch test.
RouterDeps quiet_deps() {
  RouterDeps deps;
  deps.params_from_json = [](const nlohmann::json&) -> std::expected<kestrune::analysis::Params, std::string> {
    return std::unexpected("sem leitor");
  };
  deps.run_analysis = [](kestrune::analysis::Params, const kestrune::analysis::ProgressSink&)
      -> std::expected<kestrune::analysis::Report, std::string> { return std::unexpected("sem análise"); };
  deps.report_to_json = [](const kestrune::analysis::Report&) { return std::string("{}"); };
  deps.fbclient_candidates = [] { return std::vector<std::string>{}; };
  deps.program_arguments = [] { return std::vector<std::string>{}; };
  return deps;
}

std::string read_file(const fs::path& path) {
  // Opened in binary mode, so \r\n and the leading bytes come back exactly as written.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempFolder {
 public:
  TempFolder() {
    // The seed and the test name give each test a folder of its own, and remove_all clears
    // whatever an earlier interrupted run left under that name.
    m_path = fs::temp_directory_path() /
             ("kestrune-router-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  // Removes the folder and everything the test wrote in it.
  ~TempFolder() { fs::remove_all(m_path); }
  const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

TEST(InvokeRouter, HandlesExactlyTheFiveNames) {
  struct Case {
    std::string_view name;
    bool handled;
  };
  // Only exact, case-sensitive matches count. Changed case, a leading or trailing blank, a prefix,
  // a hyphen in place of the underscore and the empty name are all refused.
  constexpr Case cases[] = {
      {"analyze", true},          {"save_text", true},         {"startup_db", true},
      {"cancel_analysis", true},  {"default_fbclient", true},  {"Analyze", false},
      {"analyze ", false},        {"SAVE_TEXT", false},        {"startup_db ", false},
      {"Cancel_analysis", false}, {"default_fbclient ", false}, {" default_fbclient", false},
      {"analyz", false},          {"", false},                 {"save-text", false},
  };
  const auto deps = quiet_deps();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh call per case, so peek sees only this call's answer.
    const StandInCall stand_in;
    EXPECT_EQ(invoke_router(deps, stand_in.make(std::string(c.name))), c.handled);
    // Every handled call is answered (here at once: analyze lacks params);
    // an unhandled one is left for the shell to refuse.
    EXPECT_EQ(stand_in.box->peek().has_value(), c.handled);
  }
  // The cancel_analysis case sets the cancellation flag; clearing it keeps later tests from seeing
  // it.
  kestrune::analysis::clear_cancellation();
}

TEST(SaveText, WritesExactlyTheContent) {
  struct Case {
    std::string_view label;
    std::string_view before;  // empty: no file beforehand
    std::string_view content;
  };
  constexpr Case cases[] = {
      {"empty content truncates", "old content that must go", ""},
      {"shorter over longer", "0123456789abcdefghij", "abc"},
      {"new file", "", "x;y\r\n1;2\r\n"},
      {"bytes kept as sent", "", "\xEF\xBB\xBF" "Coluna;Ação\r\n\"a\";b\n"},
  };
  const TempFolder folder;
  const auto deps = quiet_deps();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto path = folder.path() / "out.csv";
    // Removing the file first makes the new-file cases start with no file, whatever the previous
    // case wrote.
    fs::remove(path);
    // Cases with earlier content write it first, so the shorter and empty contents show that
    // save_text truncates the file rather than overwriting it in place.
    if (!c.before.empty()) std::ofstream(path, std::ios::binary) << c.before;
    const StandInCall stand_in;
    ASSERT_TRUE(invoke_router(deps, stand_in.make("save_text", {{"path", path.string()},
                                                                {"content", std::string(c.content)}})));
    const auto answer = stand_in.box->peek();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->resolved) << answer->text;
    // A successful save answers the JSON text null.
    EXPECT_EQ(answer->text, "null");
    EXPECT_EQ(read_file(path), c.content);
  }
}

TEST(SaveText, RejectsWithPathAndSystemMessage) {
  const TempFolder folder;
  // The parent folder does not exist, so the write fails. The rejection text is the path, a colon,
  // the system's message and its error code in parentheses.
  const auto path = (folder.path() / "nao-existe" / "tabela.csv").string();
  const StandInCall stand_in;
  invoke_router(quiet_deps(), stand_in.make("save_text", {{"path", path}, {"content", "a"}}));
  const auto answer = stand_in.box->peek();
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->resolved);
  EXPECT_EQ(answer->text, path + ": No such file or directory (os error 2)");

  const StandInCall into_folder;
  // Passing the folder itself as the path fails in the same format, with the directory's own
  // message and code.
  invoke_router(quiet_deps(), into_folder.make("save_text", {{"path", folder.path().string()}, {"content", "a"}}));
  ASSERT_TRUE(into_folder.box->peek());
  EXPECT_EQ(into_folder.box->peek()->text, folder.path().string() + ": Is a directory (os error 21)");
}

TEST(SaveText, ArgumentErrorsNameCommandAndKeyAndWriteNothing) {
  struct Case {
    std::string_view label;
    const char* args;
    std::string_view expected;
  };
  constexpr Case cases[] = {
      {"content missing", R"({"path":"@"})", "argumento `content` do comando `save_text` inválido: ausente"},
      {"path missing", R"({"content":"x"})", "argumento `path` do comando `save_text` inválido: ausente"},
      {"content a number", R"({"path":"@","content":5})",
       "argumento `content` do comando `save_text` inválido: esperado um texto, veio number"},
      {"path null", R"({"path":null,"content":"x"})",
       "argumento `path` do comando `save_text` inválido: esperado um texto, veio null"},
      {"both missing: path first", R"({})", "argumento `path` do comando `save_text` inválido: ausente"},
  };
  const TempFolder folder;
  const auto target = (folder.path() / "never.csv").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto args = nlohmann::json::parse(c.args);
    // The JSON literals cannot hold the temporary path, so @ marks where it goes and is swapped in
    // before the call.
    if (args.contains("path") && args["path"] == "@") args["path"] = target;
    const StandInCall stand_in;
    ASSERT_TRUE(invoke_router(quiet_deps(), stand_in.make("save_text", args)));
    const auto answer = stand_in.box->peek();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->resolved);
    EXPECT_EQ(answer->text, c.expected);
    // An argument error is answered before anything is written, so the target file never appears.
    EXPECT_FALSE(fs::exists(target));
  }
}

TEST(StartupDb, AnswersTheFirstNonOptionArgument) {
  struct Case {
    std::string_view label;
    std::vector<std::string> args;
    std::string_view expected;
  };
  // The first argument that does not start with two dashes is taken. An empty one, -x and a lone
  // dash all count, while -- alone is an option. A byte that is not valid UTF-8 is replaced in the
  // answer, and with no such argument the answer is null.
  const Case cases[] = {
      {"no arguments", {}, "null"},
      {"only options", {"--dup", "--no-census"}, "null"},
      {"option then database", {"--verbose", "/dados/banco.fdb"}, R"("/dados/banco.fdb")"},
      {"database then selftest", {"/dados/banco.fdb", "--selftest"}, R"("/dados/banco.fdb")"},
      {"empty argument first", {"", "/dados/banco.fdb"}, R"("")"},
      {"single dash and letter", {"-x", "b.fdb"}, R"("-x")"},
      {"single character", {"-", "b.fdb"}, R"("-")"},
      {"double dash alone is an option", {"--", "b.fdb"}, R"("b.fdb")"},
      {"server path with quote", {"host:C:\\dados\\\"x\".fdb"}, R"("host:C:\\dados\\\"x\".fdb")"},
      {"not UTF-8", {"caf\xE9.fdb"}, "\"caf\xEF\xBF\xBD.fdb\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto deps = quiet_deps();
    // Captures the case by reference; the lambda is used only within this iteration.
    deps.program_arguments = [&c] { return c.args; };
    const StandInCall stand_in;
    // An unrelated argument does not make startup_db reject the call.
    ASSERT_TRUE(invoke_router(deps, stand_in.make("startup_db", {{"ignored", 1}})));
    const auto answer = stand_in.box->peek();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->resolved);
    EXPECT_EQ(answer->text, c.expected);
  }
}

TEST(DefaultFbclient, AnswersFirstCandidateOrEmptyText) {
  struct Case {
    std::string_view label;
    std::vector<std::string> candidates;
    std::string_view expected;
  };
  // With no candidate the answer is the empty JSON text, not null as in startup_db.
  const Case cases[] = {
      {"no library anywhere", {}, R"("")"},
      {"first of several", {"/opt/firebird/lib/libfbclient.so", "/usr/lib/libfbclient.so.2"},
       R"("/opt/firebird/lib/libfbclient.so")"},
      {"not UTF-8", {"/opt/f\xFF/libfbclient.so"}, "\"/opt/f\xEF\xBF\xBD/libfbclient.so\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto deps = quiet_deps();
    deps.fbclient_candidates = [&c] { return c.candidates; };
    const StandInCall stand_in;
    ASSERT_TRUE(invoke_router(deps, stand_in.make("default_fbclient")));
    const auto answer = stand_in.box->peek();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->resolved);
    EXPECT_EQ(answer->text, c.expected);
  }
}

TEST(CancelAnalysis, SetsTheFlagAndAnswersNullEachTime) {
  // Cleared first, so the check below sees only what these calls set.
  kestrune::analysis::clear_cancellation();
  // Two calls in a row: each answers null, and the flag is still set after the second call just as
  // after the first.
  for (int i = 0; i < 2; ++i) {
    const StandInCall stand_in;
    ASSERT_TRUE(invoke_router(quiet_deps(), stand_in.make("cancel_analysis")));
    ASSERT_TRUE(stand_in.box->peek());
    EXPECT_TRUE(stand_in.box->peek()->resolved);
    EXPECT_EQ(stand_in.box->peek()->text, "null");
    EXPECT_TRUE(kestrune::analysis::cancellation_pending());
  }
  kestrune::analysis::clear_cancellation();
}

}  // namespace
