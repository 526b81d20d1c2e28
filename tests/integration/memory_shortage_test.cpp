// Memory that runs out at any allocation of the program's own code, over a
// whole self-test run: the allocator preloaded from tests/failing_new fails
// the N-th allocation once, or every one from the N-th on. Whatever N is, the
// run ends on its own within seconds, either with exit code 0 and a whole
// report (the allocation was one the run can do without) or with exit code 1,
// one "ERRO: …" line as the last line of standard error and nothing on
// standard output; never by a signal and never by waiting for ever.
//
// Which numbers: a run is counted first, on the same database. Failing once,
// on the embedded database, every number is tried, so that each place that
// allocates is met alone; a run takes about half a second, and this one
// table of a few hundred runs is what the suite can afford. Failing for good,
// and for the server and the two-file database, a spread: the first numbers
// (before and at the start of the run), the last ones (the report and the
// end) and every fifth between. Failing for good from N on, a run meets every
// failure path from N to its end, so the runs of neighbouring numbers cover
// nearly the same ground; the other databases take the same code of ours as
// the embedded one, through other branches here and there.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "command_output.hpp"
#include "test_env.hpp"
#include "whole_report.hpp"

namespace kestrune::testing {
namespace {

namespace fs = std::filesystem;

enum class Failing { once, for_good };

enum class DatabaseKind { embedded, server, two_files };

struct MemoryCase {
  const char* label;
  DatabaseKind kind;
};

void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.label; }

// Runs side by side, each with its own folder, lock folder and database.
constexpr int k_workers = 4;
// A run that has not ended by then waits for ever.
constexpr int k_run_limit_seconds = 30;
constexpr std::string_view k_memory_line = "ERRO: memória insuficiente para concluir a análise";

struct RunOutcome {
  std::uint64_t number = 0;
  Failing failing = Failing::once;
  int status = -1;  // as the shell gives it: 128 + the signal, 124 when stopped
  std::string out;
  std::string err;
  std::uint64_t counted = 0;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What is wrong with a run's end; empty when it ended as it should.
std::string fault_of(const RunOutcome& run) {
  if (run.status == 124) return "did not end within " + std::to_string(k_run_limit_seconds) + " s";
  if (run.status > 128) return "ended by signal " + std::to_string(run.status - 128);
  if (run.status == 0) return whole_report(run.out) ? "" : "exit code 0 without a whole report";
  if (run.status != 1) return "exit code " + std::to_string(run.status);
  if (!run.out.empty()) return "exit code 1 with " + std::to_string(run.out.size()) + " bytes out";
  const auto lines = lines_of(run.err);
  const auto errors = std::ranges::count_if(
      lines, [](const std::string& line) { return line.starts_with("ERRO: "); });
  if (errors != 1 || lines.empty() || !lines.back().starts_with("ERRO: "))
    return "exit code 1 without one closing ERRO line";
  return "";
}

// The first numbers, the last ones and every fifth between, up to `count`
// and a few past it: the count of a run varies by a few with the replies'
// timing.
std::vector<std::uint64_t> spread_over(std::uint64_t count) {
  std::vector<std::uint64_t> numbers;
  const std::uint64_t last = count + 8;
  for (std::uint64_t n = 1; n <= last; ++n)
    if (n <= 8 || n + 40 > last || n % 5 == 0) numbers.push_back(n);
  return numbers;
}

std::vector<std::uint64_t> every_one_up_to(std::uint64_t count) {
  std::vector<std::uint64_t> numbers(count + 8);
  for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = i + 1;
  return numbers;
}

class MemoryShortage : public ::testing::TestWithParam<MemoryCase> {
 protected:
  void SetUp() override {
    if (GetParam().kind == DatabaseKind::server) KESTRUNE_REQUIRE_SERVER();
    if (GetParam().kind == DatabaseKind::two_files &&
        run_command("command -v isql-fb >/dev/null").status != 0)
      KESTRUNE_MISSING("isql-fb not found");
    KESTRUNE_REQUIRE_DB("sample_8k.fdb");
    std::string pattern = (fs::temp_directory_path() / "kestrune-memory-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    if (!m_dir.empty()) fs::remove_all(m_dir);
  }

  // A worker's folder with its lock folder and its own database; the
  // database's connection text, or the empty text when it could not be made.
  std::string prepare_worker(int worker) const {
    const fs::path folder = m_dir / std::to_string(worker);
    fs::create_directories(folder / "lock");
    switch (GetParam().kind) {
      case DatabaseKind::embedded:
        fs::copy_file(embedded_db("sample_8k.fdb"), folder / "db.fdb");
        return (folder / "db.fdb").string();
      case DatabaseKind::server:
        return server_db("sample_8k.fdb");
      case DatabaseKind::two_files:
        return make_two_file_database(folder);
    }
    return "";
  }

  // A database whose pages run on into a second file, made in `folder`
  // (the first file names the second by its full path).
  static std::string make_two_file_database(const fs::path& folder) {
    const std::string first = (folder / "two.fdb").string();
    const std::string sql =
        "create database '" + first + "' page_size 4096 length 400 file '" +
        (folder / "two.fdb2").string() +
        "';\ncreate table filler (text varchar(4000));\ncommit;\n"
        "insert into filler select rpad('', 4000, uuid_to_char(gen_uuid())) from rdb$types, "
        "(select 1 as n from rdb$database union all select 1 from rdb$database);\ncommit;\n";
    const std::string command = "echo " + shell_quote(sql) +
                                " | FIREBIRD_LOCK=" + shell_quote((folder / "lock").string()) +
                                " timeout -s TERM 60 isql-fb -q -b -user SYSDBA >/dev/null 2>&1";
    if (run_command("bash -c " + shell_quote(command)).status != 0) return "";
    return fs::exists(folder / "two.fdb2") ? first : "";
  }

  // One self-test run of `database` in the worker's folder, with the
  // allocator preloaded; `number` 0 only counts.
  static RunOutcome run(const fs::path& folder, const std::string& database, std::uint64_t number,
                        Failing failing) {
    RunOutcome run;
    run.number = number;
    run.failing = failing;
    const std::string environment =
        "FIREBIRD_LOCK=" + shell_quote((folder / "lock").string()) +
        " LD_PRELOAD=" + shell_quote(KESTRUNE_FAILING_NEW) +
        " KESTRUNE_NEW_COUNT_FILE=" + shell_quote((folder / "count").string()) +
        " KESTRUNE_FAIL_NEW_AT=" + std::to_string(number) +
        " KESTRUNE_FAIL_NEW_FOR_GOOD=" + (failing == Failing::for_good ? "1" : "0");
    const std::string command = "cd " + shell_quote(folder.string()) + " && " + environment +
                                " timeout -s TERM -k 10 " + std::to_string(k_run_limit_seconds) +
                                " " + shell_quote(KESTRUNE_EXECUTABLE) + " --selftest " +
                                shell_quote(database) + " SYSDBA " +
                                shell_quote(server_password()) + " >out 2>err; echo $?";
    run.status = std::stoi(run_command("bash -c " + shell_quote(command)).out);
    run.out = read_file(folder / "out");
    run.err = read_file(folder / "err");
    const std::string counted = read_file(folder / "count");
    if (counted.size() == sizeof run.counted)
      std::memcpy(&run.counted, counted.data(), counted.size());
    return run;
  }

  fs::path m_dir;
};

TEST_P(MemoryShortage, EveryAllocationEndsTheRunWithItsCodeAndText) {
  std::vector<std::string> databases(k_workers);
  for (int worker = 0; worker < k_workers; ++worker) {
    databases[worker] = prepare_worker(worker);
    ASSERT_FALSE(databases[worker].empty()) << "no database for worker " << worker;
  }

  const RunOutcome counting = run(m_dir / "0", databases[0], 0, Failing::once);
  ASSERT_EQ(counting.status, 0) << counting.err;
  ASSERT_TRUE(whole_report(counting.out));
  // A whole run allocates a few hundred times; a count far below says the
  // allocator does not see the program's allocations.
  ASSERT_GE(counting.counted, 100u);

  struct Table {
    Failing failing;
    std::vector<std::uint64_t> numbers;
  };
  const bool every_one = GetParam().kind == DatabaseKind::embedded;
  const Table tables[] = {
      {Failing::once,
       every_one ? every_one_up_to(counting.counted) : spread_over(counting.counted)},
      {Failing::for_good, spread_over(counting.counted)},
  };
  std::vector<std::pair<Failing, std::uint64_t>> work;
  for (const Table& table : tables)
    for (const std::uint64_t n : table.numbers) work.emplace_back(table.failing, n);

  std::vector<RunOutcome> outcomes(work.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int worker = 0; worker < k_workers; ++worker) {
    workers.emplace_back([&, worker] {
      const fs::path folder = m_dir / std::to_string(worker);
      for (std::size_t i; (i = next.fetch_add(1)) < work.size();)
        outcomes[i] = run(folder, databases[worker], work[i].second, work[i].first);
    });
  }
  for (std::thread& worker : workers) worker.join();

  int ended_by_memory = 0;
  int faults = 0;
  for (const RunOutcome& run : outcomes) {
    const std::string fault = fault_of(run);
    if (run.status == 1 && run.err.ends_with(std::string(k_memory_line) + "\n")) ++ended_by_memory;
    if (fault.empty()) continue;
    ++faults;
    const auto lines = lines_of(run.err);
    ADD_FAILURE() << "allocation " << run.number
                  << (run.failing == Failing::once ? " failing once" : " failing for good") << ": "
                  << fault << "; standard error ends with: "
                  << (lines.empty() ? std::string() : lines.back());
  }
  std::cout << GetParam().label << ": " << counting.counted << " allocations in a run, "
            << outcomes.size() << " runs, " << ended_by_memory << " ended by memory, " << faults
            << " faulty\n";
  // Failing allocations of the program's own must end most runs early.
  EXPECT_GT(ended_by_memory, static_cast<int>(outcomes.size()) / 2);
}

INSTANTIATE_TEST_SUITE_P(Databases, MemoryShortage,
                         ::testing::Values(MemoryCase{"Embedded", DatabaseKind::embedded},
                                           MemoryCase{"Server", DatabaseKind::server},
                                           MemoryCase{"TwoFiles", DatabaseKind::two_files}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kestrune::testing
