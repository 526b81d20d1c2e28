// The self-test as a process: standard streams closed, left by their reader
// or left full in non-blocking mode, a signal blocked by the parent, special
// files given as the database, and many runs in a row. Each run ends on its
// own with its exit code and text, and nothing of it lands in the engine's
// files in the lock folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "command_output.hpp"
#include "test_env.hpp"
#include "whole_report.hpp"

namespace kestrune::testing {
namespace {

namespace fs = std::filesystem;

// How the parent leaves one standard stream of the self-test: an ordinary
// pipe, or one page of pipe in non-blocking mode, filled before the run starts
// and read only late (as some process managers leave theirs).
enum class ParentPipe { ordinary, full_non_blocking };

// What the parent leaves the self-test, besides its arguments.
struct ParentState {
  ParentPipe out = ParentPipe::ordinary;
  ParentPipe err = ParentPipe::ordinary;
  bool alarm_blocked = false;    // SIGALRM in the inherited signal mask
  rlim_t address_space_kib = 0;  // 0: no limit
};

struct Outcome {
  int status = -1;  // the exit code, or 128 + the signal that ended the run
  std::string out;  // what the run wrote, without the filling
  std::string err;
};

// One pipe to the child: its read end stays here, its write end becomes one of
// the child's standard streams.
class ChildPipe {
 public:
  explicit ChildPipe(ParentPipe kind) : m_kind(kind) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    m_read = ends[0];
    m_write = ends[1];
    if (kind == ParentPipe::ordinary) return;
    // One page is the smallest pipe there is; the report is larger.
    ::fcntl(m_write, F_SETPIPE_SZ, 4096);
    ::fcntl(m_write, F_SETFL, ::fcntl(m_write, F_GETFL) | O_NONBLOCK);
    const std::string filling(4096, '#');
    for (ssize_t put; (put = ::write(m_write, filling.data(), filling.size())) > 0;)
      m_filled += static_cast<std::size_t>(put);
  }
  ChildPipe(const ChildPipe&) = delete;
  ChildPipe& operator=(const ChildPipe&) = delete;
  ~ChildPipe() {
    close_write_end();
    if (m_read >= 0) ::close(m_read);
  }

  bool is_open() const { return m_read >= 0; }
  bool full_at_start() const { return m_kind == ParentPipe::full_non_blocking; }
  int write_end() const { return m_write; }
  void close_write_end() {
    if (m_write >= 0) ::close(m_write);
    m_write = -1;
  }

  // Reads what is there now; false once the pipe has ended.
  bool read_available() {
    pollfd readable{m_read, POLLIN, 0};
    if (::poll(&readable, 1, 0) <= 0) return true;
    char buffer[4096];
    const ssize_t got = ::read(m_read, buffer, sizeof buffer);
    if (got <= 0) return false;
    m_text.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  // What the child wrote, after the filling.
  std::string written() const { return m_text.substr(std::min(m_filled, m_text.size())); }
  std::string_view text() const { return m_text; }

 private:
  ParentPipe m_kind;
  int m_read = -1;
  int m_write = -1;
  std::size_t m_filled = 0;
  std::string m_text;
};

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

  struct InterruptedRun {
    bool ended_before = false;  // it had ended when it was to be interrupted
    int status = -1;            // as a shell gives it: 128 + the signal that ended it
    std::string err;            // the whole of standard error
  };

  // The self-test on `database`, stopped once it has printed a line that
  // starts with `step`, then sent SIGINT and let go on; its standard error is
  // read to the end, what it writes after the signal included. Killed after
  // 60 s, so that a hang fails the case.
  InterruptedRun interrupt_at(const std::string& database, const std::string& step) const {
    InterruptedRun run;
    int err_pipe[2];
    if (::pipe(err_pipe) != 0) return run;
    const std::string lock = "FIREBIRD_LOCK=" + path("lock");
    std::vector<char*> env{const_cast<char*>(lock.c_str())};
    for (char** entry = environ; *entry != nullptr; ++entry) env.push_back(*entry);
    env.push_back(nullptr);
    const std::string program = KESTRUNE_EXECUTABLE;
    std::vector<std::string> args = {program, "--selftest", database, "SYSDBA", "masterkey"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[1]);
    // As a terminal starts it: SIGINT and SIGTERM not ignored, none blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t terminal_signals;
    sigemptyset(&none);
    sigemptyset(&terminal_signals);
    sigaddset(&terminal_signals, SIGINT);
    sigaddset(&terminal_signals, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &terminal_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), env.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err_pipe[1]);
    if (spawned != 0) {
      ::close(err_pipe[0]);
      return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Reads what has come on standard error; false once it has ended.
    const auto read_more = [&] {
      pollfd readable{err_pipe[0], POLLIN, 0};
      if (::poll(&readable, 1, 100) <= 0) return true;
      char buffer[4096];
      const ssize_t got = ::read(err_pipe[0], buffer, sizeof buffer);
      if (got <= 0) return false;
      run.err.append(buffer, static_cast<std::size_t>(got));
      return true;
    };
    const auto step_seen = [&] {
      for (std::size_t start = 0, end; (end = run.err.find('\n', start)) != std::string::npos;
           start = end + 1)
        if (std::string_view(run.err).substr(start, end - start).starts_with(step)) return true;
      return false;
    };
    bool open = true;
    while (open && !step_seen() && std::chrono::steady_clock::now() < deadline) open = read_more();
    ::kill(pid, SIGSTOP);
    int status = 0;
    ::waitpid(pid, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
      ::kill(pid, SIGINT);
      ::kill(pid, SIGCONT);
    } else {
      run.ended_before = true;
    }
    while (open && std::chrono::steady_clock::now() < deadline) open = read_more();
    if (!run.ended_before) {
      if (open) ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    ::close(err_pipe[0]);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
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

  // The self-test with `args` after "--selftest", in the state `parent`
  // leaves it. A full pipe is read only once the run has ended or 2 s have
  // passed; standard output only once the run has said it is done, and half a
  // second later, so that the report meets a full pipe. TERM after 30 s,
  // KILL 5 s later: a hang fails the case.
  Outcome start(const std::vector<std::string>& args, const ParentState& parent) const {
    Outcome outcome;
    ChildPipe out(parent.out);
    ChildPipe err(parent.err);
    if (!out.is_open() || !err.is_open()) return outcome;
    const std::string lock = "FIREBIRD_LOCK=" + path("lock");
    std::vector<char*> env{const_cast<char*>(lock.c_str())};
    for (char** entry = environ; *entry != nullptr; ++entry) env.push_back(*entry);
    env.push_back(nullptr);
    const std::string program = KESTRUNE_EXECUTABLE;
    std::vector<std::string> all = {program, "--selftest"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string folder = m_dir.string();
    sigset_t mask;
    sigemptyset(&mask);
    if (parent.alarm_blocked) sigaddset(&mask, SIGALRM);
    const rlimit limit{parent.address_space_kib * 1024, parent.address_space_kib * 1024};

    const pid_t pid = ::fork();
    if (pid == 0) {
      // Nothing that allocates or takes a lock between fork and exec.
      ::dup2(out.write_end(), STDOUT_FILENO);
      ::dup2(err.write_end(), STDERR_FILENO);
      if (parent.address_space_kib != 0) ::setrlimit(RLIMIT_AS, &limit);
      ::sigprocmask(SIG_SETMASK, &mask, nullptr);
      if (::chdir(folder.c_str()) == 0) ::execve(program.c_str(), argv.data(), env.data());
      ::_exit(127);
    }
    out.close_write_end();
    err.close_write_end();
    if (pid < 0) return outcome;

    using clock = std::chrono::steady_clock;
    const auto started = clock::now();
    std::optional<clock::time_point> done_at;
    bool ended = false;
    bool out_open = true;
    bool err_open = true;
    int status = 0;
    while (!ended || out_open || err_open) {
      const auto now = clock::now();
      if (!ended && ::waitpid(pid, &status, WNOHANG) == pid) ended = true;
      if (!ended && now - started > std::chrono::seconds(30))
        ::kill(pid, now - started > std::chrono::seconds(35) ? SIGKILL : SIGTERM);
      if (err_open && (ended || !err.full_at_start() || now - started > std::chrono::seconds(2)))
        err_open = err.read_available();
      if (!done_at && err.text().find("[done] ") != std::string_view::npos) done_at = now;
      if (out_open && (ended || (done_at && now - *done_at > std::chrono::milliseconds(500))))
        out_open = out.read_available();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = out.written();
    outcome.err = err.written();
    return outcome;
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
  // Refused before anything else is said or loaded.
  const std::string nowhere =
      "ERRO: a saída padrão está fechada ou aberta só para leitura: o relatório não teria para "
      "onde ir\n";
  const Case cases[] = {
      {"standard output closed", db, ">&- 2>err", "$?", 1, "err", nowhere},
      {"standard output read-only", db, "1<" + db + " 2>err", "$?", 1, "err", nowhere},
      {"standard error closed", db, ">out 2>&-", "$?", 0, "out", ""},
      {"both closed", db, ">&- 2>&-", "$?", 1, "", ""},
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

// What a parent leaves behind does not keep a run from its end or its text
// from its reader: a blocked SIGALRM (the end's deadline must still end an
// engine that waits for ever at the end), and pipes left full in
// non-blocking mode, which the run waits on as it would on blocking ones.
TEST_F(SelfTestProcess, WhatTheParentLeftEndsWithTheCodeAndWholeText) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  KESTRUNE_REQUIRE_DB("employee.fdb");
  fs::create_directory(m_dir / "folder.fdb");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    ParentState parent;
    int code;
    std::string err;         // how standard error ends; a whole report on standard output when 0
    bool err_whole = false;  // standard error holds only that
  };
  const Case cases[] = {
      // Under this limit the engine cannot start the threads it ends with,
      // and its own end then waits for them for ever.
      {"SIGALRM blocked",
       {copy_of("employee.fdb"), "SYSDBA", "masterkey", "--dup"},
       {.alarm_blocked = true, .address_space_kib = 40000},
       1,
       "ERRO: operating system directive pthread_create failed / Resource temporarily "
       "unavailable\n"},
      {"standard output full, non-blocking",
       {copy_of("sample_8k.fdb"), "SYSDBA", "masterkey", "--no-blobs"},
       {.out = ParentPipe::full_non_blocking},
       0,
       "[done] Concluído\n"},
      {"standard error full, non-blocking",
       {path("folder.fdb")},
       {.err = ParentPipe::full_non_blocking},
       1,
       "[init] Carregando fbclient.dll…\nERRO: " + path("folder.fdb") +
           ": é uma pasta, não um arquivo de banco de dados\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = start(c.args, c.parent);
    EXPECT_EQ(outcome.status, c.code) << outcome.err;
    if (c.err_whole) {
      EXPECT_EQ(outcome.err, c.err);
    } else {
      EXPECT_TRUE(outcome.err.ends_with(c.err)) << outcome.err;
    }
    if (c.code == 0) {
      EXPECT_TRUE(whole_report(outcome.out)) << outcome.out.size() << " bytes: " << outcome.out;
    } else {
      EXPECT_TRUE(outcome.out.empty()) << outcome.out;
    }
  }
}

// Ctrl-C at any moment of a run, also while the client library is loading
// and installing its own signal handlers (right after "[init]"), ends the
// process at once by that signal (status 130), with no error line from a
// torn-down engine, before or after the signal, and no crash. Each run is
// interrupted as soon as it reports the step named, so that the moment does
// not depend on how fast the machine is, and so that the signal always finds
// the program's own handling in place: one sent before main has set it up
// would end the process by the default action whatever the program does.
// The run is stopped before the signal goes: one that has ended by then (a
// busy machine read its line late) is run again, one that has not gets the
// signal where it stands.
TEST_F(SelfTestProcess, InterruptEndsTheRunAtOnce) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  const std::string db = copy_of("sample_8k.fdb");
  constexpr int k_tries = 10;
  for (const char* step : {"[init]", "[header]", "[gstat] gstat -a -r via", "[blobs]"}) {
    SCOPED_TRACE(step);
    InterruptedRun run;
    for (int attempt = 0; attempt < k_tries && (attempt == 0 || run.ended_before); ++attempt)
      run = interrupt_at(db, step);
    ASSERT_FALSE(run.ended_before)
        << "every run ended before the interrupt, " << k_tries << " tries";
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_NE(run.err.find(step), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("ERRO:"), std::string::npos) << run.err;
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
