// The self-test as a process: standard streams closed or left by their
// reader, special files given as the database, and many runs in a row. Each
// run ends on its own with its exit code and text, and nothing of it lands in
// the engine's files in the lock folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.hpp"
#include "test_env.hpp"

namespace kestrune::testing {
namespace {

namespace fs = std::filesystem;

// A folder of its own, with a copy of a test database and the engine's lock
// folder (FIREBIRD_LOCK), so what lands there can be checked.
class SelfTestProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() /
            ("kestrune_selftest_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "lock");
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::string path(const std::string& name) const { return (m_dir / name).string(); }

  std::string copy_of(const std::string& name) const {
    fs::copy_file(embedded_db(name), m_dir / name);
    return path(name);
  }

  std::string read(const std::string& name) const {
    std::ifstream in(m_dir / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Runs the self-test with `tail` appended to its command line (redirections,
  // a pipe) in bash; `status_of` is the shell expression of its exit code.
  // TERM after 60 s, KILL 10 s later: a hang fails the case instead of the suite.
  int run(const std::string& args, const std::string& tail,
          const std::string& status_of = "$?") const {
    const std::string command = "cd " + shell_quote(m_dir.string()) +
                                " && FIREBIRD_LOCK=" + shell_quote(path("lock")) +
                                " timeout -s TERM -k 10 60 " + shell_quote(KESTRUNE_EXECUTABLE) +
                                " --selftest " + args + " " + tail + "; echo " + status_of;
    const auto result = run_command("bash -c " + shell_quote(command) + " 2>/dev/null");
    return std::stoi(result.out);
  }

  // Every file the engine keeps in its lock folder, read whole.
  std::string lock_folder_contents() const {
    std::string all;
    for (const auto& entry : fs::directory_iterator(m_dir / "lock")) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      all += text.str();
    }
    return all;
  }

  fs::path m_dir;
};

bool whole_report(const std::string& out) {
  if (out.empty() || out.back() != '\n') return false;
  const auto report = nlohmann::json::parse(out, nullptr, false);
  return !report.is_discarded() && report.contains("findings") && report.contains("elapsedMs");
}

TEST_F(SelfTestProcess, StreamsAndSpecialFilesEndWithTheirCodeAndText) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  const std::string db = shell_quote(copy_of("sample_8k.fdb"));
  ASSERT_EQ(::mkfifo(path("fifo.fdb").c_str(), 0600), 0);
  fs::create_symlink("loop_b.fdb", m_dir / "loop_a.fdb");
  fs::create_symlink("loop_a.fdb", m_dir / "loop_b.fdb");
  fs::create_directory(m_dir / "folder.fdb");

  struct Case {
    const char* name;
    std::string args;
    std::string tail;
    std::string status_of;
    int code;
    const char* file;             // where the text is written; empty when it goes nowhere
    std::string text;             // what the file holds, or its last line for a progress file
    bool after_progress = false;  // a failure that comes once the run has reported
  };
  const std::string done = "[done] Concluído\n";
  // Refused once the run has said it loads the library, before it does.
  const std::string init = "[init] Carregando fbclient.dll…\n";
  const Case cases[] = {
      {"standard output closed", db, ">&- 2>err", "$?", 0, "err", done},
      {"standard error closed", db, ">out 2>&-", "$?", 0, "out", ""},
      {"both closed", db, ">&- 2>&-", "$?", 0, "", ""},
      {"reader gone", db, "2>err | true", "${PIPESTATUS[0]}", 0, "err", done},
      {"standard output full", db, ">/dev/full 2>err", "$?", 1, "err",
       done + "ERRO: não foi possível escrever o relatório: No space left on device\n", true},
      {"FIFO", "fifo.fdb", "2>err", "$?", 1, "err",
       init + "ERRO: fifo.fdb: não é um arquivo comum (FIFO, dispositivo ou socket)\n"},
      {"link loop", "loop_a.fdb", "2>err", "$?", 1, "err",
       init + "ERRO: loop_a.fdb: laço de links simbólicos\n"},
      {"folder", path("folder.fdb"), "2>err", "$?", 1, "err",
       init + "ERRO: " + path("folder.fdb") + ": é uma pasta, não um arquivo de banco de dados\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(m_dir / "out");
    fs::remove(m_dir / "err");
    EXPECT_EQ(run(c.args + " SYSDBA masterkey --no-blobs", c.tail, c.status_of), c.code);
    const std::string file = std::string(c.file);
    if (file == "out") {
      EXPECT_TRUE(whole_report(read("out"))) << read("out");
    } else if (file == "err" && (c.code == 0 || c.after_progress)) {
      const std::string err = read("err");
      EXPECT_TRUE(err.ends_with(c.text)) << err;
    } else if (file == "err") {
      EXPECT_EQ(read("err"), c.text);
    }
    const std::string locks = lock_folder_contents();
    for (const char* ours : {"[init]", "Concluído", "\"database\"", "ERRO:"})
      EXPECT_EQ(locks.find(ours), std::string::npos) << ours << " landed in the lock folder";
  }
}

// Ctrl-C at any moment of a run, also while the client library is installing
// its own signal handlers, ends the process at once by that signal (status
// 130), with no error line from a torn-down engine and no crash. Each run is
// interrupted as soon as it reports the step named, so that the moment does
// not depend on how fast the machine is; the empty text interrupts at once.
TEST_F(SelfTestProcess, InterruptEndsTheRunAtOnce) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  const std::string db = shell_quote(copy_of("sample_8k.fdb"));
  for (const char* step : {"", "[init]", "[header]", "[gstat] gstat -a -r via", "[blobs]"}) {
    SCOPED_TRACE(step);
    fs::remove(m_dir / "err");
    // Job control keeps SIGINT from being ignored in the background; the
    // watchdog ends a run that would hang.
    const std::string command =
        "set -m; cd " + shell_quote(m_dir.string()) +
        " && { coproc run { FIREBIRD_LOCK=" + shell_quote(path("lock")) + " exec " +
        shell_quote(KESTRUNE_EXECUTABLE) + " --selftest " + db +
        " SYSDBA masterkey 2>&1 >/dev/null; }; pid=$run_PID; "
        "(sleep 60; kill -KILL $pid) >/dev/null 2>&1 & watchdog=$!; step=" +
        shell_quote(step) +
        "; if [[ -n $step ]]; then while IFS= read -r line <&${run[0]}; do "
        "printf '%s\\n' \"$line\" >>err; [[ $line == \"$step\"* ]] && break; done; fi; "
        "kill -INT $pid; wait $pid; code=$?; kill -- -$watchdog; echo $code; }";
    const auto result = run_command("bash -c " + shell_quote(command) + " 2>/dev/null");
    EXPECT_EQ(std::stoi(result.out), 130) << read("err");
    EXPECT_NE(read("err").find(step), std::string::npos) << read("err");
    EXPECT_EQ(read("err").find("ERRO:"), std::string::npos) << read("err");
  }
}

// Ends of runs in a row, both standard streams read through pipes: the engine
// must be ended in order every time, with no crash after the report.
TEST_F(SelfTestProcess, ManyRunsInARowEachEndWithAWholeReport) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  struct Case {
    const char* name;
    std::string database;
    int runs;
  };
  std::vector<Case> cases = {{"embedded", copy_of("sample_8k.fdb"), 200}};
  if (!server_host().empty()) {
    cases.push_back({"server", server_db("sample_8k.fdb"), 50});
  } else if (running_under_ci()) {
    ADD_FAILURE() << "no Firebird server for the tests (KESTRUNE_SERVER unset, required under CI)";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string args =
        shell_quote(c.database) + " SYSDBA " + shell_quote(server_password()) + " --no-blobs";
    int failed = 0;
    for (int i = 0; i < c.runs && failed < 3; ++i) {
      fs::remove(m_dir / "out");
      const int code =
          run(args, "2> >(while read -r line; do :; done) | cat >out", "${PIPESTATUS[0]}");
      const std::string out = read("out");
      if (code != 0 || !whole_report(out)) {
        ++failed;
        ADD_FAILURE() << "run " << i << ": exit code " << code << ", report of " << out.size()
                      << " bytes";
      }
    }
  }
}

}  // namespace
}  // namespace kestrune::testing
