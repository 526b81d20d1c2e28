#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_client_fixture.hpp"
#include "fake_library.hpp"
#include "fbapi/database.hpp"
#include "fbapi/fb_client.hpp"

namespace kestrune::fbapi {
namespace {

using fake::k_library_path;
using fake::k_library_without_interpret_path;
using fake::library_loaded;

constexpr const char* k_heading =
    "nao consegui carregar a fbclient.dll (a arquitetura precisa ser a mesma do programa):\n";

TEST(LoadFbclient, EveryCandidateFailingGivesOneLinePerAttemptInOrder) {
  const std::string not_a_library =
      (std::filesystem::temp_directory_path() / ("kestrune_not_lib_" + std::to_string(getpid())))
          .string();
  std::ofstream(not_a_library) << "not an ELF file";
  const std::vector<std::string> candidates = {
      "/nonexistent/libfbclient.so",    not_a_library,
      k_library_without_interpret_path, k_library_without_interpret_path,
      "libkestrune_absent.so.2",        "/nonexistent/f\xFF/lib.so"};
  const auto loaded = load_fbclient(candidates);
  std::filesystem::remove(not_a_library);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), std::string(k_heading) +
                                "/nonexistent/libfbclient.so: dlopen failed\n" + not_a_library +
                                ": dlopen failed\n"
                                "fb_interpret nao encontrado na fbclient: dlsym failed\n"
                                "fb_interpret nao encontrado na fbclient: dlsym failed\n"
                                "libkestrune_absent.so.2: dlopen failed\n"
                                "/nonexistent/f\uFFFD/lib.so: dlopen failed");
  // The library without fb_interpret was released after each attempt.
  EXPECT_FALSE(library_loaded(k_library_without_interpret_path));
}

TEST(LoadFbclient, NoCandidatesGivesTheHeadingAlone) {
  const auto loaded = load_fbclient(std::vector<std::string>{});
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), std::string(k_heading));
}

TEST(LoadFbclient, FirstCompleteLibraryWinsAndLaterOnesAreNotTried) {
  {
    const auto loaded = load_fbclient(std::vector<std::string>{
        "/nonexistent/libfbclient.so", k_library_path, k_library_without_interpret_path});
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_NE(loaded->fb_interpret, nullptr);
    EXPECT_NE(loaded->isc_attach_database, nullptr);
    EXPECT_TRUE(library_loaded(k_library_path));
    EXPECT_FALSE(library_loaded(k_library_without_interpret_path));
  }
  // A client that was put to use stays mapped after it is dropped: the
  // library's own threads may outlive it. The rejected candidate does not.
  EXPECT_TRUE(library_loaded(k_library_path));
  EXPECT_FALSE(library_loaded(k_library_without_interpret_path));
}

class StatusText : public fake::FakeClientTest {};

TEST_F(StatusText, MessagesJoinedOrTheCodeWhenThereAreNone) {
  struct Case {
    const char* name;
    fake::Failure failure;
    std::string text;
  };
  fake::Failure claims_too_much = fake::failing(1, {"x"});
  claims_too_much.claimed_length = 1025;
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
    state().reset();
    state().failures["isc_attach_database"] = c.failure;
    const auto connection = attach_database(client(), split_database_path("db"), "u", "p");
    ASSERT_FALSE(connection.has_value());
    EXPECT_EQ(connection.error(), "conexao: " + c.text);
    EXPECT_EQ(state().held(), 0);
  }
}

TEST_F(StatusText, FullBufferLengthIsAccepted) {
  const std::string message(1024, 'm');
  state().failures["isc_attach_database"] = fake::failing(1, {message});
  const auto connection = attach_database(client(), split_database_path("db"), "u", "p");
  ASSERT_FALSE(connection.has_value());
  EXPECT_EQ(connection.error(), "conexao: " + message);
}

}  // namespace
}  // namespace kestrune::fbapi
