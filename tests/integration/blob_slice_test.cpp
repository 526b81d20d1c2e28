// The slices the BLOB calls read, value by value against what the substring
// statement of the duplicate scan gives for the same values, with the embedded
// engine and through each test server.

#include "fbapi/blob_slice.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/dup_sample_sql.hpp"
#include "command_output.hpp"
#include "fbapi/database.hpp"
#include "fbapi/query.hpp"
#include "fbapi_support.hpp"
#include "test_env.hpp"

namespace kestrune::testing {
namespace {

namespace fs = std::filesystem;

// Binary values around the slices asked for below (empty, shorter than the
// start, ending at it, ending inside the slice, longer, several pages long),
// UTF-8 text whose bytes are not its characters, and WIN1252 text that a
// UTF8 connection would be given converted.
constexpr std::string_view k_schema = R"(
create table fatias (id integer not null primary key, bin blob sub_type binary,
  txt blob sub_type text character set utf8, latin blob sub_type text character set win1252);
commit;
insert into fatias (id, bin, txt, latin) values (1, '', '', '');
insert into fatias (id, bin) values (2, 'abc');
insert into fatias (id, bin) values (3, 'abcde');
insert into fatias (id, bin) values (4, 'abcdefg');
insert into fatias (id, bin) values (5, 'abcdefghijklmnopqrstuvwxyz0123456789');
insert into fatias (id, bin) values (6, x'00FF00FE0D0A00');
insert into fatias (id, txt, latin) values (7, 'ação', 'ação');
insert into fatias (id, txt, latin) values (8, 'ação, pão e café; coração', 'ação, pão e café; coração');
commit;
set term ^;
execute block as
  declare i integer = 0;
  declare b varchar(8000) character set octets = '';
  declare t varchar(4000) character set utf8 = '';
  declare bb blob sub_type binary;
  declare tt blob sub_type text character set utf8;
begin
  while (i < 500) do
  begin
    b = b || 'bloco ' || i || ' ';
    t = t || 'ção ' || i || ' ';
    i = i + 1;
  end
  bb = b;
  tt = t;
  i = 1;
  while (i < 10) do
  begin
    bb = bb || b;
    tt = tt || t;
    i = i + 1;
  end
  insert into fatias (id, bin, txt, latin) values (9, :bb, :tt, :tt);
end^
set term ;^
commit;
)";

struct Bounds {
  std::uint32_t start, length;
};

// Starts before, at and inside the short values, and deep inside the long
// ones, past several chunks of a read.
constexpr Bounds k_bounds[] = {{1, 24}, {5, 4}, {6, 3}, {200, 24}, {40000, 30}, {17000, 32765}};

using Slices = std::vector<std::pair<std::string, std::string>>;

// Where the table is made: the embedded engine (no server) or a test server.
struct Place {
  const char* label;
  const TestServer* server;
};

class BlobSlices : public ::testing::TestWithParam<Place> {
 protected:
  void SetUp() override {
    if (run_command("command -v isql-fb").status != 0) KESTRUNE_MISSING("isql-fb not found");
    const Place& place = GetParam();
    std::string credentials = "-user SYSDBA";
    if (place.server == nullptr) {
      m_database =
          (fs::path(::testing::TempDir()) / fmt::format("fatias_{}.fdb", getpid())).string();
    } else {
      KESTRUNE_REQUIRE_TEST_SERVER(*place.server);
      m_database = place.server->new_db("fatias.fdb");
      credentials += " -password " + shell_quote(server_password());
    }
    m_credentials = credentials;
    isql(
        fmt::format("set names utf8; create database '{}' page_size 4096 default character "
                    "set utf8;{}",
                    m_database, k_schema));
    m_made = !HasFailure();
  }

  void TearDown() override {
    if (m_made) isql(fmt::format("connect '{}'; drop database;", m_database));
  }

  void isql(const std::string& sql) {
    const auto result = run_command(
        "printf '%s\\n' " + shell_quote(sql) +
        " | LC_ALL=C.UTF-8 timeout -s TERM 120 isql-fb -q -b -ch UTF8 " + m_credentials + " 2>&1");
    EXPECT_EQ(result.status, 0) << result.out;
  }

  std::string m_database;
  std::string m_credentials;
  bool m_made = false;
};

// What read_blob_slice gives for a row of octet length and BLOB id, with the
// length passed on or not; none (after a failed check) when it fails.
auto slice_reader(fbapi::DbConnection& connection, const fbapi::BlobCalls& calls, Bounds bounds,
                  bool length_known) {
  return [&connection, &calls, bounds, length_known](
             const std::string& length, const std::string& blob_id) -> std::optional<std::string> {
    const std::optional<std::uint64_t> stored =
        length_known ? std::optional<std::uint64_t>(std::stoull(length)) : std::nullopt;
    auto slice = fbapi::read_blob_slice(connection, calls, blob_id,
                                        {.start = bounds.start, .length = bounds.length}, stored);
    EXPECT_TRUE(slice.has_value()) << slice.error();
    if (!slice) return std::nullopt;
    return std::move(*slice);
  };
}

// Every row's first cell (the octet length) and what `second` makes of the
// row's two cells.
template <typename Turn>
Slices collect(fbapi::DbConnection& connection, const std::string& sql, Turn&& second) {
  Slices slices;
  const auto ran = fbapi::run_query(connection, sql, [&](fbapi::QueryRow&& row) {
    EXPECT_TRUE(row.size() == 2 && row[0] && row[1]);
    if (row.size() != 2 || !row[0] || !row[1]) return false;
    auto turned = second(*row[0], *row[1]);
    if (!turned) return false;
    slices.emplace_back(*row[0], std::move(*turned));
    return true;
  });
  EXPECT_TRUE(ran.has_value()) << ran.error();
  return slices;
}

TEST_P(BlobSlices, AreTheBytesTheSubstringStatementGives) {
  const auto client = load_real_client();
  ASSERT_TRUE(client.has_value());
  const auto calls = client->blob_calls();
  ASSERT_TRUE(calls.has_value());
  auto connection = fbapi::attach_database(*client, fbapi::split_database_path(m_database),
                                           "SYSDBA", server_password());
  ASSERT_TRUE(connection.has_value()) << connection.error();

  for (const char* column : {"BIN", "TXT", "LATIN"}) {
    const analysis::BlobColumn blobs{.table = "FATIAS", .column = column};
    for (const Bounds bounds : k_bounds) {
      SCOPED_TRACE(fmt::format("{} from {} for {}", column, bounds.start, bounds.length));
      // Both statements read the table in the same order.
      const Slices expected =
          collect(*connection, analysis::substring_sample_sql(blobs, bounds.start, bounds.length),
                  [](const std::string&, std::string slice) { return std::optional(slice); });
      EXPECT_GE(expected.size(), 4u);
      for (const bool length_known : {false, true}) {
        SCOPED_TRACE(length_known ? "length known" : "length unknown");
        const Slices read = collect(*connection, analysis::blob_id_sample_sql(blobs),
                                    slice_reader(*connection, *calls, bounds, length_known));
        EXPECT_EQ(read, expected);
      }
    }
  }

  // The stored WIN1252 bytes, not their UTF-8 form: the comparison above
  // would also pass with both roads converting alike.
  const Slices latin =
      collect(*connection, analysis::blob_id_sample_sql({.table = "FATIAS", .column = "LATIN"}),
              slice_reader(*connection, *calls, {.start = 1, .length = 24}, true));
  EXPECT_NE(std::ranges::find(latin, Slices::value_type{"4", "a\xE7\xE3o"}), latin.end());
}

constexpr Place k_places[] = {
    {"Embedded", nullptr}, {"Firebird3", &k_firebird3_server}, {"Firebird4", &k_firebird4_server}};

INSTANTIATE_TEST_SUITE_P(Places, BlobSlices, ::testing::ValuesIn(k_places),
                         [](const ::testing::TestParamInfo<Place>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
}  // namespace kestrune::testing
