/*
 * Checks how load_fbclient walks a list of candidate paths: each failed attempt adds one line
 * under a fixed heading, and the first library with every required entry point is returned. The
 * fake namespace supplies the test library paths and library_loaded, which tells whether a library
 * is still mapped after a call. The entry-point test compares each filled field with the address
 * dlsym gives for that field's name. The status-text tests use the FakeClientTest fixture to make
 * an attach fail, then check how codes and messages become error text.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fake_client_fixture.hpp"
#include "fake_library.hpp"
#include "fbapi/database.hpp"
#include "fbapi/fb_client.hpp"

namespace kestrune::fbapi {
namespace {

namespace fs = std::filesystem;

using fake::k_library_path;
using fake::k_library_without_interpret_path;
using fake::library_loaded;

// Every load error starts with this heading. Each failed candidate adds a line after it, the lines
// are joined with newlines, and there is no newline after the last one.
constexpr const char* k_heading =
    "nao consegui carregar a fbclient.dll (a arquitetura precisa ser a mesma do programa):\n";

TEST(LoadFbclient, EveryCandidateFailingGivesOneLinePerAttemptInOrder) {
  // The process id in the name keeps parallel runs of the suite from sharing the file.
  const std::string not_a_library =
      (std::filesystem::temp_directory_path() / ("kestrune_not_lib_" + std::to_string(getpid())))
          .string();
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before load_fbclient opens it.
  std::ofstream(not_a_library) << "not an ELF file";
  // A half-copied library: loading it would kill the process.
  const std::string cut_library = not_a_library + ".so";
  std::filesystem::copy_file(k_library_path, cut_library,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::resize_file(cut_library, 4096);
  // Seven attempts: a missing path, a file that is not a library, a truncated library, and the
  // library without fb_interpret listed twice. Each repeat is tried again and gets its own line.
  // Then a bare name the loader cannot find, and a path holding byte 0xFF, which comes back in the
  // message as U+FFFD.
  const std::vector<std::string> candidates = {"/nonexistent/libfbclient.so",
                                               not_a_library,
                                               cut_library,
                                               k_library_without_interpret_path,
                                               k_library_without_interpret_path,
                                               "libkestrune_absent.so.2",
                                               "/nonexistent/f\xFF/lib.so"};
  const auto loaded = load_fbclient(candidates);
  // The temporary files are removed before the assertions, so a failing ASSERT cannot leave them
  // behind.
  std::filesystem::remove(not_a_library);
  std::filesystem::remove(cut_library);
  ASSERT_FALSE(loaded.has_value());
  // One line per candidate, in list order. Where the library opened but lacked fb_interpret, the
  // line names the missing symbol instead of the path.
  EXPECT_EQ(loaded.error(), std::string(k_heading) +
                                "/nonexistent/libfbclient.so: dlopen failed\n" + not_a_library +
                                ": dlopen failed\n" + cut_library +
                                ": dlopen failed\n"
                                "fb_interpret nao encontrado na fbclient: dlsym failed\n"
                                "fb_interpret nao encontrado na fbclient: dlsym failed\n"
                                "libkestrune_absent.so.2: dlopen failed\n"
                                "/nonexistent/f\uFFFD/lib.so: dlopen failed");
  // The library without fb_interpret was released after each attempt.
  EXPECT_FALSE(library_loaded(k_library_without_interpret_path));
}

// A path that names no file is passed over with what it is, without loading
// it (a FIFO would hold the loader for ever), and the next one is tried; a
// bare name is the loader's own to look for.
TEST(LoadFbclient, PathThatNamesNoFileIsPassedOverWithWhatItIs) {
  // The process id keeps this folder apart from other runs.
  const fs::path dir = fs::temp_directory_path() / ("kestrune_kinds_" + std::to_string(getpid()));
  fs::create_directories(dir / "folder.so");
  // Without the FIFO there is nothing to check, so a failed mkfifo stops the test.
  ASSERT_EQ(::mkfifo((dir / "fifo.so").c_str(), 0600), 0);
  // The link points at itself, so resolving it loops.
  fs::create_symlink(dir / "loop.so", dir / "loop.so");
  // This link to the real library is used only by the second call, to show that a link to a
  // regular file is loaded.
  fs::create_symlink(k_library_path, dir / "linked.so");
  struct Case {
    std::string candidate;
    std::string line;  // empty: loaded
  };
  const std::vector<Case> cases = {
      {(dir / "fifo.so").string(), ": não é um arquivo comum (FIFO, dispositivo ou socket)"},
      {(dir / "folder.so").string(), ": é uma pasta, não um arquivo"},
      {(dir / "loop.so").string(), ": laço de links simbólicos"},
      {"libkestrune_absent.so.2", ": dlopen failed"},
  };
  std::vector<std::string> candidates;
  std::string lines;
  for (const Case& c : cases) {
    candidates.push_back(c.candidate);
    // Builds the expected lines the way errors are joined: a newline between lines, none before
    // the first.
    lines += (lines.empty() ? "" : "\n") + c.candidate + c.line;
  }
  // All four are refused. The bare name is not a path, so it goes to dlopen and fails there.
  const auto refused = load_fbclient(candidates);
  candidates.push_back((dir / "linked.so").string());
  // The same list with the link at the end: earlier refusals do not stop the search, and the link
  // is followed to a regular file that loads.
  const auto loaded = load_fbclient(candidates);
  // The folder is cleared before any assertion can return early.
  fs::remove_all(dir);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), std::string(k_heading) + lines);
  // Streaming the error shows why loading failed if it did.
  EXPECT_TRUE(loaded.has_value()) << loaded.error();
}

TEST(LoadFbclient, NoCandidatesGivesTheHeadingAlone) {
  // An empty list makes no attempt, so the error is the heading alone, trailing newline included.
  const auto loaded = load_fbclient(std::vector<std::string>{});
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), std::string(k_heading));
}

TEST(LoadFbclient, FirstCompleteLibraryWinsAndLaterOnesAreNotTried) {
  {
    // The missing path fails, the complete library is taken, and the third candidate is never
    // opened.
    const auto loaded = load_fbclient(std::vector<std::string>{
        "/nonexistent/libfbclient.so", k_library_path, k_library_without_interpret_path});
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_NE(loaded->fb_interpret, nullptr);
    EXPECT_NE(loaded->isc_attach_database, nullptr);
    EXPECT_TRUE(library_loaded(k_library_path));
    // The candidate after the winner was never mapped.
    EXPECT_FALSE(library_loaded(k_library_without_interpret_path));
  }
  // A client that was put to use stays mapped after it is dropped: the
  // library's own threads may outlive it. The rejected candidate does not.
  EXPECT_TRUE(library_loaded(k_library_path));
  // Checked again after the client is dropped: the untried candidate is still absent.
  EXPECT_FALSE(library_loaded(k_library_without_interpret_path));
}

// Each row fills its field with the address of the very name it looks up, no
// two rows fill the same field, and the BLOB calls come only all together.
TEST(EntryPoints, EachFieldHoldsTheAddressOfItsOwnName) {
  // The test maps the library itself so that dlsym gives a reference address for each name. dlopen
  // on an already loaded object returns that same object, so the addresses can be compared with
  // what load_fbclient filled in.
  void* own = dlopen(fake::k_library_with_blob_calls_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(own, nullptr);
  const auto with_blobs =
      load_fbclient(std::vector<std::string>{fake::k_library_with_blob_calls_path});
  ASSERT_TRUE(with_blobs.has_value()) << with_blobs.error();
  std::set<void*> addresses;
  // Each row of entry_points() has a name and a filled accessor that returns the matching field of
  // a loaded client as void*.
  for (const EntryPoint& entry : entry_points()) {
    SCOPED_TRACE(entry.name);
    void* const address = entry.filled(*with_blobs);
    EXPECT_NE(address, nullptr);
    EXPECT_EQ(address, dlsym(own, entry.name));
    addresses.insert(address);
  }
  dlclose(own);
  // A set drops repeated addresses, so equal sizes show that no two rows filled the same field.
  EXPECT_EQ(addresses.size(), entry_points().size());
  // With every BLOB call present, blob_calls() gives a view whose isc_get_segment is the same
  // pointer as the client's own field.
  EXPECT_TRUE(with_blobs->resolved_in_full());
  ASSERT_TRUE(with_blobs->blob_calls().has_value());
  EXPECT_EQ(reinterpret_cast<void*>(with_blobs->blob_calls()->isc_get_segment),
            reinterpret_cast<void*>(with_blobs->isc_get_segment));

  // A library without the BLOB calls still loads and still counts as resolved in full. Only
  // blob_calls() comes back empty, so the BLOB entries are optional as a group.
  const auto without_blobs = load_fbclient(std::vector<std::string>{k_library_path});
  ASSERT_TRUE(without_blobs.has_value()) << without_blobs.error();
  EXPECT_TRUE(without_blobs->resolved_in_full());
  EXPECT_FALSE(without_blobs->blob_calls().has_value());
}

// The FakeClientTest fixture supplies client() and state() for the fake library.
class StatusText : public fake::FakeClientTest {};

TEST_F(StatusText, MessagesJoinedOrTheCodeWhenThereAreNone) {
  struct Case {
    const char* name;
    fake::Failure failure;
    std::string text;
  };
  // The claimed length is 1025, one byte past the 1024-byte limit in the expected text.
  fake::Failure claims_too_much = fake::failing(1, {"x"});
  claims_too_much.claimed_length = 1025;
  // Messages are joined with " / " and keep their own spaces. With no message the text shows the
  // code. The 64-bit value 0x8000000000000001 read as signed is -9223372036854775807. The invalid
  // byte 0xE9 becomes EF BF BD, which is U+FFFD.
  const Case cases[] = {
      {"three messages",
       fake::failing(335544472,
                     {"Your user name and password are not defined.", " second ", "third"}),
       "Your user name and password are not defined. /  second  / third"},
      {"no message", fake::failing(335544344), "erro Firebird (codigo 335544344)"},
      {"negative code", fake::failing(-902), "erro Firebird (codigo -902)"},
      {"top bit set", fake::failing(static_cast<std::int64_t>(0x8000000000000001ULL)),
       "erro Firebird (codigo -9223372036854775807)"},
      {"invalid UTF-8", fake::failing(1, {"caf\xe9"}), "caf\xef\xbf\xbd"},
      {"length claimed past the buffer", claims_too_much,
       "resposta invalida da fbclient: fb_interpret informou uma mensagem de 1025 bytes "
       "(maximo 1024 bytes)"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset so that no failure or open handle carries over from the previous case.
    state().reset();
    state().failures["isc_attach_database"] = c.failure;
    const auto connection = attach_database(client(), split_database_path("db"), "u", "p");
    ASSERT_FALSE(connection.has_value());
    // The attach step puts "conexao: " before the status text.
    EXPECT_EQ(connection.error(), "conexao: " + c.text);
    // A failed attach leaves no handle held.
    EXPECT_EQ(state().held(), 0);
  }
}

TEST_F(StatusText, FullBufferLengthIsAccepted) {
  // A message of exactly 1024 bytes comes back whole, so the limit includes 1024.
  const std::string message(1024, 'm');
  state().failures["isc_attach_database"] = fake::failing(1, {message});
  const auto connection = attach_database(client(), split_database_path("db"), "u", "p");
  ASSERT_FALSE(connection.has_value());
  EXPECT_EQ(connection.error(), "conexao: " + message);
}

}  // namespace
}  // namespace kestrune::fbapi
