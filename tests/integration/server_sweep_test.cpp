// A database whose transaction gap is past its sweep interval is swept by the
// server when a transaction begins on an attachment made without
// isc_dpb_no_garbage_collect. Our attachment carries that item; but the first
// time a server process attaches a database at a path, it first attaches the
// file itself to read its user mappings, without the item, and that starts
// the sweep. The server goes by the path: a fresh copy put at a path it has
// attached before gets no such attachment. These tests keep these facts in
// view on the 3.0 server.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "fbapi/connection_text.hpp"
#include "fbapi/database.hpp"
#include "fbapi_support.hpp"
#include "test_env.hpp"

namespace kestrune::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Rows changed by a transaction that is rolled back without its undo log stay
// behind it as the oldest interesting transaction; the committed transactions
// after it open a gap of about 40 against a sweep interval of 20. The interval
// is set last, so that none of this sweeps.
constexpr std::string_view k_gap_script = R"(
create table t (id integer primary key, s varchar(200));
commit;
set term ^;
execute block as declare i integer = 0; begin
  while (i < 2000) do begin insert into t values (:i, lpad('', 150, 'x')); i = i + 1; end
end^
set term ;^
commit;
set transaction no auto undo;
update t set s = lpad('', 160, 'y') where id < 500;
delete from t where id >= 1500;
rollback;
)";

constexpr int k_committed_after = 40;

std::optional<unsigned long> oldest_transaction(const fs::path& file) {
  static const std::regex line(R"(\n\tOldest transaction\t+(\d+))");
  std::smatch match;
  const std::string header = fbstat("-h", file.string());
  if (!std::regex_search(header, match, line)) return std::nullopt;
  return std::stoul(match[1]);
}

bool open_by_any_process(const fs::path& file) {
  std::error_code error;
  for (const auto& process : fs::directory_iterator("/proc", error)) {
    std::error_code fd_error;
    for (const auto& fd : fs::directory_iterator(process.path() / "fd", fd_error)) {
      std::error_code link_error;
      if (fs::read_symlink(fd.path(), link_error) == file) return true;
    }
  }
  return false;
}

// A sweep holds the file open until it ends; the server lets the file go at
// its last detach. Seen closed twice in a row, with a pause, it is settled.
void wait_until_server_lets_go(const fs::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  int closed_in_a_row = 0;
  while (closed_in_a_row < 2) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << file << " still open after 60 s";
    closed_in_a_row = open_by_any_process(file) ? 0 : closed_in_a_row + 1;
    std::this_thread::sleep_for(200ms);
  }
}

class ServerSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUNE_REQUIRE_SERVER();
    if (::geteuid() != 0) KESTRUNE_MISSING("not root: the server's open files cannot be seen");
    m_folder = fs::path(env_or("KESTRUNE_SERVER_DATA", "")) /
               fmt::format("sweep-{}-{}", ::getpid(),
                           std::chrono::system_clock::now().time_since_epoch().count());
    fs::create_directories(m_folder);
    ASSERT_EQ(run_command("chown firebird:firebird " + shell_quote(m_folder.string())).status, 0);
    make_gap_database();
  }

  void TearDown() override {
    std::error_code ignored;
    if (!m_folder.empty()) fs::remove_all(m_folder, ignored);
  }

  void make_gap_database() {
    const std::string file = gap_file().string();
    std::string script = fmt::format("create database '{}' page_size 8192;\n{}", file, k_gap_script);
    for (int i = 0; i < k_committed_after; ++i)
      script += fmt::format("insert into t values ({}, 'a'); commit;\n", 100000 + i);
    ASSERT_EQ(run_command("echo " + shell_quote(script) +
                          " | timeout -s TERM 120 isql-fb -q -user SYSDBA >/dev/null 2>&1")
                  .status,
              0);
    ASSERT_EQ(run_command("timeout -s TERM 60 gfix -h 20 " + shell_quote(file)).status, 0);
    ASSERT_EQ(run_command("chown firebird:firebird " + shell_quote(file)).status, 0);
  }

  fs::path gap_file() const { return m_folder / "gap.fdb"; }
  fs::path analysed_file() const { return m_folder / "analysed.fdb"; }

  // A fresh copy of the gap database at the analysed path, owned by the
  // server's user.
  void put_gap_copy() {
    fs::copy_file(gap_file(), analysed_file(), fs::copy_options::overwrite_existing);
    ASSERT_EQ(run_command("chown firebird:firebird " + shell_quote(analysed_file().string())).status,
              0);
  }

  // Our attachment through the server, its transaction started and ended.
  void attach_ours() {
    auto client = load_real_client();
    ASSERT_TRUE(client);
    const std::string database = server_host() + ":" + analysed_file().string();
    auto connection = fbapi::attach_database(*client, fbapi::split_database_path(database),
                                             "SYSDBA", server_password());
    ASSERT_TRUE(connection.has_value()) << connection.error();
    connection->end();
  }

  void attach_plain() {
    ASSERT_EQ(run_command("echo 'select count(*) from rdb$database;' | timeout -s TERM 60 "
                          "isql-fb -q -user SYSDBA -password " +
                          shell_quote(server_password()) + " " +
                          shell_quote(server_host() + ":" + analysed_file().string()) +
                          " >/dev/null 2>&1")
                  .status,
              0);
  }

  fs::path m_folder;
};

TEST_F(ServerSweep, OurAttachmentStartsNoSweepOnceTheServerHasAttachedTheFile) {
  const auto gap_oldest = oldest_transaction(gap_file());
  ASSERT_TRUE(gap_oldest);

  // First attachment to this path: the server's own attachment sweeps it,
  // whatever our attachment asks.
  put_gap_copy();
  attach_ours();
  wait_until_server_lets_go(analysed_file());
  EXPECT_GT(oldest_transaction(analysed_file()).value_or(0), *gap_oldest + k_committed_after / 2);

  // The same path again, with the same content: no sweep.
  put_gap_copy();
  attach_ours();
  wait_until_server_lets_go(analysed_file());
  EXPECT_EQ(oldest_transaction(analysed_file()), gap_oldest);

  // An attachment without the item sweeps it there, so the copy was still
  // worth a sweep.
  put_gap_copy();
  attach_plain();
  wait_until_server_lets_go(analysed_file());
  EXPECT_GT(oldest_transaction(analysed_file()).value_or(0), *gap_oldest + k_committed_after / 2);
}

}  // namespace
}  // namespace kestrune::testing
