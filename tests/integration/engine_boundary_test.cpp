// Input that the engine would never come back from, an engine that cannot
// start its threads, a client library that cannot be loaded, and every form
// of connection text, given to the self-test as a process: each run ends
// within seconds with its exit code and text.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/database_files.hpp"
#include "command_output.hpp"
#include "database_copies.hpp"
#include "fbapi/candidates.hpp"
#include "loopback_forward.hpp"
#include "multi_file_databases.hpp"
#include "test_env.hpp"

namespace kestrune::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

class EngineBoundary : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kestrune-boundary-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    fs::create_directory(m_dir / "lock");
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::string path(const std::string& name) const { return (m_dir / name).string(); }

  // A copy of a test database with each text written over it at its offset.
  std::string patched_copy(const std::string& name, const std::string& from,
                           const std::vector<std::pair<std::size_t, std::string>>& patches) const {
    fs::copy_file(embedded_db(from), m_dir / name);
    std::fstream file(m_dir / name, std::ios::binary | std::ios::in | std::ios::out);
    for (const auto& [at, bytes] : patches) {
      file.seekp(static_cast<std::streamoff>(at));
      file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_TRUE(file.good()) << name;
    return path(name);
  }

  // A database that the run must refuse, and how its standard error ends.
  struct Refusal {
    std::string database;
    std::string error;
  };

  // Each run ends with exit 1, its text and no report.
  void expect_refused(const std::vector<Refusal>& cases) const {
    for (const Refusal& c : cases) {
      SCOPED_TRACE(c.database);
      const Outcome outcome = run(c.database);
      EXPECT_EQ(outcome.code, 1);
      EXPECT_TRUE(outcome.err.ends_with(c.error)) << outcome.err;
      EXPECT_TRUE(outcome.out.empty()) << outcome.out;
    }
  }

  // The self-test of `program` on `database`, run in the test's folder after
  // the shell text `before` (limits, environment), stopped after 60 s.
  Outcome run(const std::string& database, const std::string& before = "",
              const std::string& option = "--no-blobs",
              const std::string& program = KESTRUNE_EXECUTABLE) const {
    const std::string shell_text = before + " exec \"$0\" \"$@\"";
    const std::string command =
        "cd " + shell_quote(m_dir.string()) + " && FIREBIRD_LOCK=" + shell_quote(path("lock")) +
        " timeout -s TERM -k 10 60 sh -c " + shell_quote(shell_text) + " " + shell_quote(program) +
        " --selftest " + shell_quote(database) + " SYSDBA " + shell_quote(server_password()) + " " +
        option + " >out 2>err; echo $?";
    Outcome outcome;
    outcome.code = std::stoi(run_command("bash -c " + shell_quote(command)).out);
    outcome.out = read("out");
    outcome.err = read("err");
    return outcome;
  }

  std::string read(const std::string& name) const {
    std::ifstream in(m_dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path m_dir;
};

std::string le16(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// The end of standard error of a run that refused the database before it
// loaded the client library.
std::string refused(const std::string& text) {
  return "[init] Carregando fbclient.dll…\nERRO: " + text + "\n";
}

std::string odd_page_size(const std::string& path, int page_size) {
  return refused(path + ": cabeçalho danificado: indica page size " + std::to_string(page_size) +
                 ", que nenhuma versão do Firebird usa (1024 a 32768, potência de 2)");
}

std::string misplaced_page_size(const std::string& path, int page_size, int number, int type) {
  const std::string size = std::to_string(page_size);
  return refused(path + ": cabeçalho danificado: indica page size " + size +
                 ", mas a página no byte " + size + " diz ser a página " + std::to_string(number) +
                 " (tipo " + std::to_string(type) +
                 "), não a página 1, a primeira de inventário, que vem logo após o cabeçalho");
}

std::string le32(std::uint32_t value) {
  return le16(static_cast<std::uint16_t>(value & 0xFFFF)) +
         le16(static_cast<std::uint16_t>(value >> 16));
}

// The first pointer page of a user table in `database`, and that table's number.
std::pair<std::uint32_t, int> user_table_pointer_page(const std::string& database,
                                                      std::uint32_t page_size) {
  std::ifstream in(database, std::ios::binary);
  std::string page(page_size, '\0');
  for (std::uint32_t number = 0; in.read(page.data(), page_size); ++number) {
    const int table = static_cast<unsigned char>(page[26]) | static_cast<unsigned char>(page[27])
                                                                 << 8;
    if (page[0] == 4 && table >= 128) return {number, table};
  }
  return {0, 0};
}

// A copy of the two-file test database as `first` and `second`, the first
// file's header naming `second`, whose pages come from `continuation`.
bool copy_two_files(const std::string& first, const std::string& second,
                    const std::string& continuation) {
  fs::copy_file(embedded_db("two_files.fdb"), first);
  if (!database_copies_detail::rename_continuation(first, second)) return false;
  fs::copy_file(embedded_db(continuation), second);
  return true;
}

// Where the header page of `database` holds its last-page entry's value.
std::size_t last_page_entry_value_at(const std::string& database) {
  std::ifstream in(database, std::ios::binary);
  std::string header(4096, '\0');
  in.read(header.data(), static_cast<std::streamsize>(header.size()));
  for (std::size_t at = 132; at + 2 < header.size() && header[at] != 0;
       at += 2 + static_cast<unsigned char>(header[at + 1]))
    if (header[at] == 3) return at + 2;
  return 0;
}

// `count` bytes of `file` from `at`.
std::string read_bytes(const std::string& file, std::size_t at, std::size_t count) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(count, '\0');
  in.seekg(static_cast<std::streamoff>(at));
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  return bytes;
}

std::uint32_t le32_at(const std::string& bytes) {
  return static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8 |
         static_cast<unsigned char>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void write_bytes(const std::string& file, std::size_t at, const std::string& bytes) {
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(at));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(out.good()) << file;
}

std::string not_a_file(const std::string& database, const std::string& continuation) {
  return refused(database + ": arquivo de continuação indicado no cabeçalho: " + continuation +
                 ": não é um arquivo comum (FIFO, dispositivo ou socket)");
}

// A whole report of the test database: the header read and the tables listed.
void expect_report_of_sample(const Outcome& outcome) {
  ASSERT_EQ(outcome.code, 0) << outcome.err;
  const auto report = nlohmann::json::parse(outcome.out, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << outcome.out;
  EXPECT_EQ(report["pageSize"], 8192);
  EXPECT_FALSE(report["tables"].empty());
}

TEST_F(EngineBoundary, EachRunEndsWithItsCodeAndText) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  KESTRUNE_REQUIRE_DB("two_files.fdb");
  KESTRUNE_REQUIRE_DB("employee.fdb");
  struct Case {
    std::string name;
    std::string database;
    std::string error;     // how standard error ends; empty: a whole report
    std::string before{};  // shell text run in the child before the program
    std::string option = "--no-blobs";
  };
  std::vector<Case> cases;
  for (const int page_size : {0, 1, 3000, 65535}) {
    const std::string name = "page_size_" + std::to_string(page_size) + ".fdb";
    cases.push_back(
        {"page size",
         patched_copy(name, "sample_8k.fdb", {{16, le16(static_cast<std::uint16_t>(page_size))}}),
         odd_page_size(path(name), page_size)});
  }
  {
    // A page size no engine uses, on a header page whose type byte says data
    // page: its version word still tells a header.
    const std::string name = "data_page_first.fdb";
    cases.push_back({"no header page",
                     patched_copy(name, "sample_8k.fdb", {{0, "\x05"}, {16, le16(3000)}}),
                     odd_page_size(path(name), 3000)});
  }
  {
    std::ofstream(m_dir / "short.fdb") << std::string(100, '\x01');
    cases.push_back(
        {"100 bytes", path("short.fdb"),
         refused(path("short.fdb") + ": o arquivo tem 100 bytes, menos que o cabeçalho de uma base "
                                     "Firebird (1024 bytes)")});
  }
  {
    // No database at all: what the engine says of it is the truth. Its bytes 18
    // and 19, "es", are where the engine looks for the on-disk version.
    std::ofstream text(m_dir / "notes.txt");
    for (int line = 0; line < 1024; ++line) text << "line " << line << " of some notes, no data\n";
    cases.push_back({"text file", path("notes.txt"),
                     "[header] Lendo cabeçalho…\nERRO: Wrong ODS version, expected 12, "
                     "encountered 29541\n"});
  }
  for (const char* switch_like : {"-a", "-h", "-z.fdb"}) {
    fs::copy_file(embedded_db("sample_8k.fdb"), m_dir / switch_like);
    cases.push_back({switch_like, switch_like, ""});
  }
  {
    // The header's entries start at byte 132 in the layout of the engine that
    // made the file, and end where the word at 66 says; the only entry left
    // names a FIFO as the continuation file.
    const std::string fifo = path("fifo.fdb2");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string entry = std::string{'\x02', static_cast<char>(fifo.size())} + fifo;
    const std::string first = patched_copy(
        "first.fdb", "two_files.fdb",
        {{66, le16(static_cast<std::uint16_t>(132 + entry.size()))}, {132, entry + '\0'}});
    cases.push_back({"FIFO continuation", first, not_a_file(first, fifo)});
  }
  {
    // Given by a name relative to the run's folder; the header's name is a device.
    const std::string device = "/dev/zero";
    const std::string entry = std::string{'\x02', static_cast<char>(device.size())} + device;
    patched_copy("mf.fdb", "two_files.fdb",
                 {{66, le16(static_cast<std::uint16_t>(132 + entry.size()))}, {132, entry + '\0'}});
    cases.push_back({"device continuation", "mf.fdb", not_a_file("mf.fdb", device)});
  }
  // The engine cannot start the threads it works with, and its own end then
  // waits for them for ever.
  fs::copy_file(embedded_db("employee.fdb"), m_dir / "employee.fdb");
  for (const int kib : {40000, 50000}) {
    cases.push_back({"address space limited to " + std::to_string(kib) + " KiB",
                     path("employee.fdb"),
                     "ERRO: operating system directive pthread_create failed / Resource "
                     "temporarily unavailable\n",
                     "ulimit -v " + std::to_string(kib) + ";", "--dup"});
  }
  {
    // Loading a FIFO waits for a writer that never comes.
    fs::create_directories(m_dir / "firebird" / "lib");
    ASSERT_EQ(::mkfifo(path("firebird/lib/libfbclient.so").c_str(), 0600), 0);
    fs::copy_file(embedded_db("sample_8k.fdb"), m_dir / "sample.fdb");
    cases.push_back({"FIFO as the client library", path("sample.fdb"), "",
                     "FIREBIRD=" + shell_quote(path("firebird")) + "; export FIREBIRD;"});
  }
  const TestServer& server = k_firebird3_server;
  LoopbackForward forward(3050);
  if (server.ready()) {
    ASSERT_NE(forward.port(), 0) << "no forward from [::1] to the server";
    const std::string host = server.host();
    const std::string port = std::to_string(forward.port());
    const std::string db = server.path("sample_8k.fdb");
    for (const std::string& text :
         {host + ":" + db, host + "/3050:" + db, "inet://" + host + "/" + db,
          "inet4://" + host + ":3050/" + db, "[::1]/" + port + ":" + db,
          "inet6://[::1]:" + port + "/" + db, "inet://[::1]:" + port + "/" + db})
      cases.push_back({"connection text", text, ""});
  } else if (running_under_ci()) {
    ADD_FAILURE() << server.missing_text() << " (required under CI)";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.database);
    const Outcome outcome = run(c.database, c.before, c.option);
    if (c.error.empty()) {
      expect_report_of_sample(outcome);
    } else {
      EXPECT_EQ(outcome.code, 1);
      EXPECT_TRUE(outcome.err.ends_with(c.error)) << outcome.err;
      EXPECT_TRUE(outcome.out.empty()) << outcome.out;
    }
  }
}

// A client library cut short, as a half-copied install leaves it, where the
// program looks first: the loader would map it past its end and the process
// would die of SIGBUS. It is passed over, and the next candidate, the system's
// own library, gives the report.
TEST_F(EngineBoundary, CutClientLibraryGivesWayToTheNextCandidate) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  const std::vector<std::string> installed = fbapi::fbclient_candidates();
  if (installed.empty()) KESTRUNE_MISSING("no client library where the program looks for it");
  std::ifstream in(installed.back(), std::ios::binary);
  const std::string library{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(library.size(), 1u << 20) << installed.back();
  const auto place_cut = [&](const std::string& name, std::size_t size) {
    fs::create_directories(fs::path(path(name)).parent_path());
    std::ofstream(path(name), std::ios::binary) << library.substr(0, size);
  };
  fs::copy_file(embedded_db("sample_8k.fdb"), m_dir / "sample.fdb");
  struct Case {
    std::string name;
    std::string before;
    std::string program = KESTRUNE_EXECUTABLE;
  };
  std::vector<Case> cases;
  for (const std::size_t size : {1u << 10, 1u << 16, 1u << 20}) {
    const std::string firebird = "firebird_" + std::to_string(size);
    place_cut(firebird + "/lib/libfbclient.so", size);
    cases.push_back({"cut at " + std::to_string(size) + " bytes under FIREBIRD's lib",
                     "FIREBIRD=" + shell_quote(path(firebird)) + "; export FIREBIRD;"});
  }
  // A copy of the program, so the cut library lies beside it and not beside
  // the build's own.
  fs::create_directory(m_dir / "bin");
  fs::copy_file(KESTRUNE_EXECUTABLE, m_dir / "bin" / "kestrune");
  place_cut("bin/libfbclient.so", 1u << 16);
  cases.push_back({"cut at 65536 bytes beside the program", "", path("bin/kestrune")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_report_of_sample(run(path("sample.fdb"), c.before, "--no-blobs", c.program));
  }
}

// A damaged header page, which the engine would read for ever, wait on
// itself for or crash on: a type byte and a page size written over, a page
// size that some version uses but that is not the file's, and the header's
// own pointers. Every run ends at once with its text.
TEST_F(EngineBoundary, DamagedHeaderEndsTheRunAtOnce) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  KESTRUNE_REQUIRE_DB("sample_4k.fdb");
  KESTRUNE_REQUIRE_DB("two_files.fdb");
  std::vector<Refusal> cases;
  const auto copy = [&](const std::string& from, int type, int page_size) {
    const std::string name = from.substr(0, from.find('.')) + "_type_" + std::to_string(type) +
                             "_page_size_" + std::to_string(page_size) + ".fdb";
    return patched_copy(name, from,
                        {{0, std::string(1, static_cast<char>(type))},
                         {16, le16(static_cast<std::uint16_t>(page_size))}});
  };
  for (const std::string from : {"sample_8k.fdb", "sample_4k.fdb"}) {
    for (const int type : {0, 5}) {
      for (const int page_size : {0, 1, 16}) {
        const std::string database = copy(from, type, page_size);
        cases.push_back({database, odd_page_size(database, page_size)});
      }
    }
  }
  // A page size that some version uses, but not the file's, and the type of
  // the page found there.
  for (const auto& [from, page_size, number, found] : {std::tuple{"sample_8k.fdb", 16384, 2, 10},
                                                       {"sample_8k.fdb", 32768, 4, 6},
                                                       {"sample_4k.fdb", 8192, 2, 10}}) {
    const std::string database = copy(from, 1, page_size);
    cases.push_back({database, misplaced_page_size(database, page_size, number, found)});
  }
  // The header's own pointers. The engine finds every table's pages through
  // the list whose first pointer page the header names: another table's
  // pointer page there left it waiting on itself for ever, a page past the
  // file crashed it, as a next header page past the file did.
  const auto [other_pointer_page, other_table] =
      user_table_pointer_page(embedded_db("sample_8k.fdb"), 8192);
  ASSERT_NE(other_pointer_page, 0u);
  const std::string page_list =
      " como primeira página de ponteiros da lista de páginas "
      "(RDB$PAGES), mas ";
  {
    const std::string database =
        patched_copy("page_list_other.fdb", "sample_8k.fdb", {{20, le32(other_pointer_page)}});
    cases.push_back(
        {database, refused(database + ": cabeçalho danificado: indica a página " +
                           std::to_string(other_pointer_page) + page_list +
                           "ela é uma página de ponteiros da tabela " +
                           std::to_string(other_table) + ", não da lista de páginas (tabela 0)")});
  }
  {
    const std::string database =
        patched_copy("page_list_ff.fdb", "sample_8k.fdb", {{20, le32(0xFFFFFFFF)}});
    cases.push_back({database, refused(database +
                                       ": cabeçalho danificado: indica a página "
                                       "4294967295" +
                                       page_list + "nenhuma página pode ter esse número")});
  }
  {
    const std::string database =
        patched_copy("next_header_ff.fdb", "sample_8k.fdb", {{24, le32(0xFFFFFFFF)}});
    cases.push_back({database, refused(database + ": cabeçalho danificado: indica a página "
                                                  "4294967295 como próxima página de cabeçalho, "
                                                  "mas nenhuma página pode ter esse número")});
  }
  {
    // Encrypted, with no end to its entries where the header says: the
    // engine read its encryption entries from there and crashed.
    const std::string database =
        patched_copy("encrypted_entries.fdb", "sample_8k.fdb", {{42, le16(0x40)}, {66, le16(0)}});
    cases.push_back({database, refused(database + ": cabeçalho danificado: as entradas variáveis "
                                                  "não terminam no byte 0, onde o cabeçalho "
                                                  "indica o seu fim")});
  }
  {
    // The engine would load a library from wherever the name leads.
    const std::string plugin = "../../../../../../tmp/evil";
    const std::string database = patched_copy("encrypted_elsewhere.fdb", "sample_8k.fdb",
                                              {{42, le16(0x40)}, {88, plugin + '\0'}});
    cases.push_back({database, refused(database +
                                       ": cabeçalho danificado: indica como plugin de "
                                       "criptografia \"" +
                                       plugin + "\", que não é um nome de plugin")});
  }
  {
    // A last page of the first file after which no page can follow: the
    // header statistics took the next file's first page as the header's.
    const std::string first = embedded_db("two_files.fdb");
    const std::size_t at = last_page_entry_value_at(first);
    ASSERT_NE(at, 0u);
    const std::string database = path("two_files_last_ff.fdb");
    fs::copy_file(first, database);
    write_bytes(database, at, le32(0xFFFFFFFF));
    cases.push_back({database, refused(database + ": cabeçalho danificado: indica 4294967295 como "
                                                  "última página deste arquivo, fora do intervalo "
                                                  "possível (0 a 4294967294)")});
  }
  // Cut after its header, or after the page inventory and the first
  // transaction inventory: the engine says so at once, in its own words.
  for (const int pages : {1, 3}) {
    const std::string database = path("cut_after_" + std::to_string(pages) + "_pages.fdb");
    fs::copy_file(embedded_db("sample_8k.fdb"), database);
    fs::resize_file(database, pages * 8192);
    cases.push_back({database, "ERRO: I/O error during \"read\" operation for file \"" + database +
                                   "\" / File size is less than expected\n"});
  }
  {
    // Its continuation file replaced by a copy of another database of the
    // same page size: the engine would read that file's pages as this one's.
    const std::string first = path("two.fdb");
    const std::string second = path("two.fdb2");
    ASSERT_TRUE(copy_two_files(first, second, "sample_4k.fdb"));
    const std::size_t at = last_page_entry_value_at(first);
    ASSERT_NE(at, 0u);
    const std::uint32_t first_page_of_second = le32_at(read_bytes(first, at, 4)) + 1;
    cases.push_back(
        {first, refused(first + ": o arquivo de continuação " + second + " começaria na página " +
                        std::to_string(first_page_of_second) +
                        ", a seguinte à última do arquivo anterior, mas o seu cabeçalho diz que "
                        "ele começa na página 0, e a página após o cabeçalho dele diz ser a "
                        "página 1 (tipo 2)")});
  }
  {
    // The first file holding a page past the last page its header gives, the
    // continuation's header moved to match: the engine read the first
    // file's last page from the continuation, and lost rows without a word.
    const std::string database = path("two_files_longer.fdb");
    const std::string second = path("two_files_longer.fdb2");
    ASSERT_TRUE(copy_two_files(database, second, "two_files.fdb2"));
    const std::size_t at = last_page_entry_value_at(database);
    ASSERT_NE(at, 0u);
    const std::uint32_t last = le32_at(read_bytes(database, at, 4));
    write_bytes(database, at, le32(last - 1));
    write_bytes(second, 12, le32(last));
    cases.push_back(
        {database, refused(database + ": este arquivo vai até a página " + std::to_string(last) +
                           ", mas o seu cabeçalho indica " + std::to_string(last - 1) +
                           " como a sua última página: o motor leria a página " +
                           std::to_string(last) + " no arquivo seguinte, " + second)});
  }
  {
    // The list of pages' only pointer page without the flag of the last: the
    // engine looked for the next one until it crashed (SIGSEGV).
    const std::string database = patched_copy("page_list_unflagged.fdb", "sample_8k.fdb",
                                              {{3 * 8192 + 1, std::string(1, '\0')}});
    cases.push_back({database, refused(database + ": a página 3, a última página de ponteiros "
                                                  "da lista de páginas (RDB$PAGES), não tem a "
                                                  "marca de última (bit 0x01 do seu byte de "
                                                  "flags, que vale 0x00): o motor procuraria a "
                                                  "seguinte até cair")});
  }
  expect_refused(cases);
}

// A page cache no machine holds, as the header asks for it: the engine
// would build its descriptors buffer by buffer until the system stopped it.
// The run ends at once with one line naming the field and the two sizes.
TEST_F(EngineBoundary, CacheTheMachineCannotHoldEndsTheRunAtOnce) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  for (const std::uint32_t buffers : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
    const std::string database = patched_copy("buffers_" + std::to_string(buffers) + ".fdb",
                                              "sample_8k.fdb", {{68, le32(buffers)}});
    SCOPED_TRACE(database);
    const Outcome outcome = run(database);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
    const std::string head = "[init] Carregando fbclient.dll…\nERRO: " + database +
                             ": o cabeçalho indica Page buffers " +
                             (buffers == 0x7FFFFFFF ? "2.147.483.647" : "4.294.967.295") +
                             ": o cache de páginas que o motor embutido montaria para "
                             "esta base ocuparia cerca de ";
    EXPECT_NE(outcome.err.find(head), std::string::npos) << outcome.err;
    EXPECT_TRUE(
        outcome.err.ends_with(" de memória disponível; analise-a pelo servidor em que ela "
                              "roda, ou uma cópia com menos buffers (gfix -buffers)\n"))
        << outcome.err;
  }
}

// What is no damaged header: a file that is no database keeps the engine's
// text, a continuation file given as the database says what it is, and a
// header whose page inventory's type byte alone is damaged is the file's
// header, read as the statistics tool reads it.
TEST_F(EngineBoundary, SoundOrForeignHeadersAreNotCalledDamaged) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  KESTRUNE_REQUIRE_DB("two_files.fdb");
  {
    // Bytes 18 and 19, where the on-disk version stands, hold an accented
    // letter, whose second byte has the bit of Firebird's flag.
    std::ofstream text(m_dir / "nota.txt");
    for (int line = 0; line < 100; ++line) text << "Texto de exemplo: é uma nota, sem dados.\n";
    text.close();
    const Outcome outcome = run(path("nota.txt"));
    EXPECT_EQ(outcome.code, 1);
    EXPECT_TRUE(outcome.err.ends_with(
        "[header] Lendo cabeçalho…\nERRO: Wrong ODS version, expected 12, encountered 10691\n"))
        << outcome.err;
  }
  {
    fs::copy_file(embedded_db("two_files.fdb2"), m_dir / "two_files.fdb2");
    const Outcome outcome = run(path("two_files.fdb2"));
    EXPECT_EQ(outcome.code, 1);
    EXPECT_TRUE(outcome.err.ends_with(
        refused(path("two_files.fdb2") +
                ": é o arquivo de continuação nº 1 de uma base de vários arquivos, não o seu "
                "primeiro arquivo; informe o primeiro")))
        << outcome.err;
  }
  const Outcome sound = run(patched_copy("sound.fdb", "sample_8k.fdb", {}));
  ASSERT_EQ(sound.code, 0) << sound.err;
  const auto sound_tables = nlohmann::json::parse(sound.out)["tables"];
  std::vector<std::string> databases;
  for (const int type : {0, 1, 3, 5, 7, 255})
    databases.push_back(patched_copy("inventory_type_" + std::to_string(type) + ".fdb",
                                     "sample_8k.fdb",
                                     {{8192, std::string(1, static_cast<char>(type))}}));
  // The page inventory's own number; the end of the header's entries, which
  // the engine reads only of an encrypted database.
  databases.push_back(patched_copy("inventory_number.fdb", "sample_8k.fdb", {{8204, "\x02"}}));
  databases.push_back(patched_copy("entries_end_zero.fdb", "sample_8k.fdb", {{66, le16(0)}}));
  {
    // A cache that DBAs give their servers, set as they set it.
    const std::string database = patched_copy("buffers_100000.fdb", "sample_8k.fdb", {});
    const auto set = run_command(
        "cd " + shell_quote(m_dir.string()) + " && FIREBIRD_LOCK=" + shell_quote(path("lock")) +
        " timeout -s TERM 60 gfix -buffers 100000 -user SYSDBA " + shell_quote(database) + " 2>&1");
    ASSERT_EQ(set.status, 0) << set.out;
    ASSERT_EQ(read_bytes(database, 68, 4), le32(100000));
    databases.push_back(database);
  }
  for (const std::string& database : databases) {
    SCOPED_TRACE(database);
    const Outcome outcome = run(database);
    expect_report_of_sample(outcome);
    if (outcome.code == 0) {
      EXPECT_EQ(nlohmann::json::parse(outcome.out)["tables"], sound_tables);
    }
  }

  // A continuation file whose header alone says another first page, another
  // page size or another place in the chain: the engine reads none of them,
  // and reads the database whole, as Firebird's own tools do.
  const auto two_files_copy = [&](const std::string& name, std::size_t at,
                                  const std::string& bytes) {
    const std::string first = path(name + ".fdb");
    const std::string second = path(name + ".fdb2");
    EXPECT_TRUE(copy_two_files(first, second, "two_files.fdb2"));
    if (!bytes.empty()) write_bytes(second, at, bytes);
    return first;
  };
  const Outcome whole = run(two_files_copy("two_sound", 0, ""));
  ASSERT_EQ(whole.code, 0) << whole.err;
  const auto whole_report = nlohmann::json::parse(whole.out);
  for (const auto& [name, at, bytes] : {std::tuple{"two_first_page_402", 12, le32(402)},
                                        {"two_page_size_8192", 16, le16(8192)},
                                        {"two_place_2", 40, le16(2)},
                                        {"two_place_0", 40, le16(0)}}) {
    SCOPED_TRACE(name);
    const Outcome outcome = run(two_files_copy(name, at, bytes));
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    const auto report = nlohmann::json::parse(outcome.out);
    EXPECT_EQ(report["tables"], whole_report["tables"]);
    EXPECT_EQ(report["fileSize"], whole_report["fileSize"]);
  }
}

// Databases of several files made by Firebird's own tools, every way they
// are made, shadows of three to five files included, whose middle files carry
// the place of the file after them: each gives its whole report, with the
// records the statistics tool counts and every file in the size. The shadow
// still active is refused, as the engine keeps writing it as a copy.
TEST_F(EngineBoundary, EveryWayOfMakingSeveralFilesGivesItsFigures) {
  if (run_command("command -v isql-fb gfix gbak fbstat >/dev/null").status != 0)
    KESTRUNE_MISSING("isql-fb, gfix, gbak or fbstat not found");
  const std::string lock = "FIREBIRD_LOCK=" + shell_quote(path("lock"));
  const std::string folder = path("made");
  const auto made = make_multi_file_databases(lock, folder);
  ASSERT_EQ(made.status, 0) << made.out;
  for (const MultiFileDatabase& db : k_multi_file_databases) {
    const std::string database = folder + "/" + db.first;
    SCOPED_TRACE(database);
    const auto statistics =
        run_command(lock + " timeout -s TERM 60 fbstat -a -r " + shell_quote(database));
    ASSERT_EQ(statistics.status, 0) << statistics.out;
    const std::string total = "total records: " + std::to_string(db.rows) + "\n";
    EXPECT_NE(statistics.out.find("\nT (128)\n"), std::string::npos) << statistics.out;
    EXPECT_NE(statistics.out.find(total), std::string::npos) << statistics.out;
    const auto files = analysis::check_local_database(database);
    ASSERT_TRUE(files) << files.error();
    ASSERT_EQ(files->size(), db.files);
    std::uint64_t size = 0;
    for (const std::string& file : *files) size += fs::file_size(file);

    const Outcome outcome = run(database);
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    const auto report = nlohmann::json::parse(outcome.out);
    EXPECT_EQ(report["fileSize"], size);
    const auto& tables = report["tables"];
    const auto table = std::find_if(tables.begin(), tables.end(),
                                    [](const auto& listed) { return listed["name"] == "T"; });
    ASSERT_NE(table, tables.end()) << outcome.out;
    EXPECT_EQ((*table)["records"], db.rows);
  }
  const std::string active = folder + "/" + k_active_shadow;
  const Outcome outcome = run(active);
  EXPECT_EQ(outcome.code, 1);
  EXPECT_TRUE(outcome.err.ends_with(refused(
      active + ": é um arquivo de sombra (shadow) ativo da base " + folder +
      "/db.fdb, não uma base: o cabeçalho tem o atributo active shadow; informe a base, ou, se "
      "ela se perdeu, ative a sombra com gfix -activate")))
      << outcome.err;
}

// Continuation files that the engine would read wrongly, or crash or wait on,
// as they come from databases made by isql: another database's continuation
// file of another page size but the same length, in three pairs of page
// sizes, and the list of pages pointed at another table's pointer page in
// the continuation file. Each run ends at once with one line naming the file.
TEST_F(EngineBoundary, ContinuationFilesEndTheRunAtOnce) {
  if (run_command("command -v isql-fb >/dev/null").status != 0)
    KESTRUNE_MISSING("isql-fb not found");
  // Each database's first file holds pages 0 to 300, its continuation file
  // the pages from 301; y4's holds the pointer pages of tables created after
  // its first file filled up.
  std::string sql;
  for (const auto& [name, page_size] : {std::pair{"x8", 8192},
                                        {"z8", 8192},
                                        {"x4", 4096},
                                        {"y16", 16384},
                                        {"y8", 8192},
                                        {"y4", 4096}})
    sql += "create database '" + path(name) + ".fdb' page_size " + std::to_string(page_size) +
           " length 300 file '" + path(name) + ".fdb2';\n";
  sql +=
      "create table t (id int, s varchar(200));\ncommit;\n"
      "set term ^;\nexecute block as declare i int = 0; begin\n"
      "  while (i < 3000) do begin\n"
      "    insert into t values (:i, rpad('', 200, uuid_to_char(gen_uuid()))); i = i + 1;\n"
      "  end\n"
      "end^\nset term ;^\ncommit;\n";
  for (int table = 1; table <= 5; ++table)
    sql += "create table u" + std::to_string(table) + " (id int);\ncommit;\n";
  const auto made = run_command("cd " + shell_quote(m_dir.string()) + " && echo " +
                                shell_quote(sql) + " | FIREBIRD_LOCK=" + shell_quote(path("lock")) +
                                " timeout -s TERM 120 isql-fb -q -b -user SYSDBA 2>&1");
  ASSERT_EQ(made.status, 0) << made.out;

  std::vector<Refusal> cases;
  for (const auto& [first, other, first_size, other_size] :
       {std::tuple{"x8", "y16", 8192, 16384}, {"z8", "y4", 8192, 4096}, {"x4", "y8", 4096, 8192}}) {
    const std::string database = path(std::string(first) + ".fdb");
    const std::string second = database + "2";
    fs::copy_file(path(std::string(other) + ".fdb2"), second, fs::copy_options::overwrite_existing);
    cases.push_back(
        {database,
         refused(database + ": o arquivo de continuação " + second + " tem page size " +
                 std::to_string(other_size) + " no seu cabeçalho, e o primeiro arquivo, " +
                 std::to_string(first_size) + ": o motor leria as páginas dele como de " +
                 std::to_string(first_size) + " bytes")});
  }
  {
    // A table's pointer page in the continuation file, after its header
    // page: the engine waited on itself there for ever.
    const std::string database = path("y4.fdb");
    const auto [slot, table] = user_table_pointer_page(database + "2", 4096);
    ASSERT_NE(slot, 0u);
    const std::uint32_t page = 301 + slot - 1;
    write_bytes(database, 20, le32(page));
    cases.push_back(
        {database,
         refused(database + ": cabeçalho danificado: indica a página " + std::to_string(page) +
                 " como primeira página de ponteiros da lista de páginas "
                 "(RDB$PAGES), mas ela é uma página de ponteiros da tabela " +
                 std::to_string(table) + ", não da lista de páginas (tabela 0)")});
  }
  expect_refused(cases);
}

// Every file of a database of two files counts in the file size and in the
// census, so no table outgrows the file.
TEST_F(EngineBoundary, TwoFileDatabaseCountsBothFiles) {
  KESTRUNE_REQUIRE_DB("two_files.fdb");
  const std::string first = embedded_db("two_files.fdb");
  const std::uint64_t both = fs::file_size(first) + fs::file_size(embedded_db("two_files.fdb2"));
  const Outcome outcome = run(first);
  ASSERT_EQ(outcome.code, 0) << outcome.err;
  const auto report = nlohmann::json::parse(outcome.out);
  EXPECT_EQ(report["fileSize"], both);
  EXPECT_EQ(report["census"]["totalPages"].get<std::uint64_t>() * 4096, both);
  for (const auto& table : report["tables"]) {
    SCOPED_TRACE(table.dump());
    EXPECT_LE(table["totalBytes"].get<std::uint64_t>(), both);
  }
}

// Memory that runs out inside a run: the run ends as any failure does, with
// its one line of text and exit code 1, never an abort. The database holds
// two BLOB columns of 1,000,000 values, each long enough to be sampled by the
// duplicate scan (its slice starts at byte 200). Under the limit the engine
// has what it needs and the scan's 16 bytes per value do not fit; the
// database is made here, where nothing else waits for it.
TEST_F(EngineBoundary, MemoryRunningOutEndsTheRunWithItsText) {
  if (run_command("command -v isql-fb gfix >/dev/null").status != 0)
    KESTRUNE_MISSING("isql-fb or gfix not found");
  const std::string database = path("many_blobs.fdb");
  const std::string engine = "FIREBIRD_LOCK=" + shell_quote(path("lock")) + " timeout -s TERM 120 ";
  const std::string fill =
      "create table docs (id integer not null, a blob sub_type 0, b blob sub_type 0);\n"
      "commit;\n"
      "set term ^;\n"
      "execute block as\n"
      "  declare i integer = 0;\n"
      "  declare v varchar(230);\n"
      "begin\n"
      "  while (i < 1000000) do begin\n"
      "    v = lpad(i, 230, 'x');\n"
      "    insert into docs values (:i, :v, :v);\n"
      "    i = i + 1;\n"
      "  end\n"
      "end^\n"
      "set term ;^\n"
      "commit;\n";
  // Written without waiting for the disk: the file is thrown away afterwards.
  const std::string make =
      "echo " + shell_quote("create database '" + database + "' page_size 8192;") + " | " + engine +
      "isql-fb -q -b -user SYSDBA && " + engine + "gfix -write async -user SYSDBA " +
      shell_quote(database) + " && echo " + shell_quote(fill) + " | " + engine +
      "isql-fb -q -b -user SYSDBA " + shell_quote(database);
  ASSERT_EQ(run_command("bash -c " + shell_quote(make + " 2>&1")).status, 0);

  // A limit of address space under which the engine still attaches and reads.
  const std::string limited = "ulimit -v 325000; exec " + shell_quote(KESTRUNE_EXECUTABLE) +
                              " --selftest " + shell_quote(database) + " SYSDBA " +
                              shell_quote(server_password()) + " --dup";
  const std::string command = "cd " + shell_quote(m_dir.string()) + " && " + engine + "sh -c " +
                              shell_quote(limited) + " >out 2>err; echo $?";
  const int code = std::stoi(run_command("bash -c " + shell_quote(command)).out);
  const std::string err = read("err");
  // An abort, or any other end by a signal, would give 128 + the signal
  // (134 for SIGABRT), whether or not a core file is written anywhere.
  EXPECT_EQ(code, 1) << err;
  EXPECT_TRUE(err.ends_with("\nERRO: memória insuficiente para concluir a análise\n")) << err;
  EXPECT_TRUE(read("out").empty());
}

}  // namespace
}  // namespace kestrune::testing
