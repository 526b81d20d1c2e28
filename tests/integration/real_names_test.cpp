// Names and text as Brazilian databases have them: a database in an accented
// folder with an accented file name, a server user with an accented name and
// password, UTF-8 text BLOBs duplicated across two tables, a table whose name
// starts with a blank and one whose name holds a character of four bytes, and
// tables whose names start with other white space. The program runs as users
// start it, under the "C" and a UTF-8 locale, with the embedded engine and
// through the server.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.hpp"
#include "test_env.hpp"

namespace kestrune::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Accented text of 250 + 5 × ID characters (more bytes than that), so the
// bytes sampled at 200 fall among two-byte characters. TEXTOS_B copies the
// first 12 values of TEXTOS_A.
constexpr std::string_view k_schema = R"(
create table textos_a (id integer not null primary key, corpo blob sub_type text character set utf8);
create table textos_b (id integer not null primary key, copia blob sub_type text character set utf8);
create table " ESPACO" (id integer not null primary key, b blob sub_type text character set utf8);
commit;
set term ^;
execute block as
  declare i integer = 1;
  declare t blob sub_type text character set utf8;
begin
  while (i <= 30) do
  begin
    t = 'Linha ' || i || ': ';
    while (char_length(t) < 250 + 5 * i) do
      t = t || 'ação, pão e café; ';
    t = substring(t from 1 for 250 + 5 * i);
    insert into textos_a (id, corpo) values (:i, :t);
    i = i + 1;
  end
end^
set term ;^
insert into textos_b (id, copia) select id, corpo from textos_a where id <= 12;
insert into " ESPACO" (id, b) values (1, 'espaço à frente do nome');
insert into " ESPACO" (id, b) values (2, 'segunda linha');
commit;
)";

// Firebird 3 keeps names in a character set that takes a character of four
// bytes only from a connection without character set.
constexpr std::string_view k_four_byte_table = R"(
create table "x😀" ("b😀" blob sub_type binary);
commit;
insert into "x😀" values ('abc');
insert into "x😀" values ('abcdefgh');
commit;
)";

struct SelftestRun {
  int status = -1;
  json report;
  std::string progress;
};

struct ColumnFigures {
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
};

// isql-fb's output for `sql` on `database` (none: the SQL creates one).
std::string isql(const std::string& database, std::string_view charset, std::string_view sql,
                 const std::string& credentials = "-user SYSDBA") {
  const auto result = run_command("printf '%s\\n' " + shell_quote(std::string(sql)) +
                                  " | LC_ALL=C.UTF-8 timeout -s TERM 120 isql-fb -q -b -ch " +
                                  std::string(charset) + " " + credentials +
                                  (database.empty() ? "" : " " + shell_quote(database)) + " 2>&1");
  EXPECT_EQ(result.status, 0) << sql << "\n" << result.out;
  return result.out;
}

// Count and byte sum of one column as isql-fb computes them.
ColumnFigures isql_figures(const std::string& database, std::string_view charset,
                           std::string_view quoted_table, std::string_view quoted_column) {
  const std::string out = isql(
      database, charset,
      fmt::format("set heading off; select count(*), coalesce(sum(octet_length({1})), 0) from {0} "
                  "where {1} is not null;",
                  quoted_table, quoted_column));
  ColumnFigures figures;
  std::istringstream(out) >> figures.count >> figures.bytes;
  return figures;
}

std::vector<json> named(const json& list, std::string_view key, std::string_view value) {
  std::vector<json> found;
  std::ranges::copy_if(list, std::back_inserter(found),
                       [&](const json& item) { return item.at(key) == value; });
  return found;
}

// An accented folder of the test's own, where its databases are made and the
// program's self-test runs.
class AccentedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run_command("command -v isql-fb").status != 0) KESTRUNE_MISSING("isql-fb not found");
    m_folder = fs::path(::testing::TempDir()) / fmt::format("kestrune Produção {}", getpid());
    fs::create_directories(m_folder);
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }

  // A new UTF-8 database of 8 KiB pages in the folder, with `schema` run in it.
  std::string create_database(std::string_view file, std::string_view schema) {
    const std::string database = (m_folder / file).string();
    isql("", "UTF8",
         fmt::format("set names utf8; create database '{}' page_size 8192 default character set "
                     "utf8;{}",
                     database, schema));
    return database;
  }

  // The program's self-test with `arguments` under `locale`.
  SelftestRun selftest(std::string_view locale, const std::vector<std::string>& arguments) {
    const fs::path progress_file = m_folder / "progress.txt";
    std::string command = fmt::format("env LANG={0} LC_ALL={0} {1} --selftest", locale,
                                      shell_quote(KESTRUNE_EXECUTABLE));
    for (const auto& argument : arguments) command += " " + shell_quote(argument);
    command += " --dup 2>" + shell_quote(progress_file.string());
    const auto result = run_command(command);
    SelftestRun run;
    run.status = result.status;
    std::ifstream in(progress_file);
    run.progress.assign(std::istreambuf_iterator<char>(in), {});
    run.report = json::parse(result.out, nullptr, false);
    return run;
  }

  fs::path m_folder;
};

class RealNames : public AccentedFolder {
 protected:
  void SetUp() override {
    AccentedFolder::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    m_database = create_database("acentuação.fdb", k_schema);
    isql(m_database, "NONE", k_four_byte_table);
    ASSERT_TRUE(fs::exists(m_database));
  }

  // Every figure of the report that these names and texts decide, against
  // isql-fb reading `reference` (the same content).
  void expect_names_and_figures(const SelftestRun& run, const std::string& database,
                                const std::string& reference) {
    ASSERT_EQ(run.status, 0) << run.progress;
    ASSERT_TRUE(run.report.is_object()) << run.progress;
    EXPECT_EQ(run.report.at("database"), database);

    // Each name once, as written: no trimming took the blank or split the character.
    const json& tables = run.report.at("tables");
    ASSERT_EQ(named(tables, "name", " ESPACO").size(), 1u);
    ASSERT_EQ(named(tables, "name", "x😀").size(), 1u);
    EXPECT_TRUE(named(tables, "name", "ESPACO").empty());
    const ColumnFigures four_byte = isql_figures(reference, "NONE", "\"x😀\"", "\"b😀\"");
    EXPECT_EQ(named(tables, "name", "x😀")[0].at("gstatBlobBytes"), four_byte.bytes);

    const json& blobs = run.report.at("blobs");
    const struct {
      std::string_view table, column, quoted_table, quoted_column;
    } measured[] = {
        {" ESPACO", "B", "\" ESPACO\"", "b"},
        {"TEXTOS_A", "CORPO", "textos_a", "corpo"},
        {"TEXTOS_B", "COPIA", "textos_b", "copia"},
    };
    for (const auto& m : measured) {
      SCOPED_TRACE(std::string(m.table) + "." + std::string(m.column));
      const auto found = named(named(blobs, "table", m.table), "column", m.column);
      ASSERT_EQ(found.size(), 1u);
      const ColumnFigures expected =
          isql_figures(reference, "UTF8", m.quoted_table, m.quoted_column);
      EXPECT_EQ(found[0].at("count"), expected.count);
      EXPECT_EQ(found[0].at("bytes"), expected.bytes);
    }
    EXPECT_EQ(named(tables, "name", " ESPACO")[0].at("blobPayload"),
              isql_figures(reference, "UTF8", "\" ESPACO\"", "b").bytes);

    // Firebird 3 cannot name the four-byte column in a statement of a UTF8
    // connection ("Malformed string"): that column alone is left out, saying so.
    EXPECT_TRUE(named(blobs, "table", "x😀").empty());
    EXPECT_NE(run.progress.find("· x😀.b😀 ignorada: prepare: "), std::string::npos) << run.progress;

    // The copied accented texts are found from the side whose values all match.
    const ColumnFigures copies = isql_figures(reference, "UTF8", "textos_b", "copia");
    const json& pairs = run.report.at("dup").at("pairs");
    ASSERT_EQ(pairs.size(), 1u) << pairs.dump();
    EXPECT_EQ(pairs[0].at("column"), "TEXTOS_B.COPIA");
    EXPECT_EQ(pairs[0].at("alsoIn"), "TEXTOS_A.CORPO");
    EXPECT_EQ(pairs[0].at("matched"), copies.count);
    EXPECT_EQ(pairs[0].at("total"), copies.count);
    EXPECT_EQ(pairs[0].at("pct"), 100.0);
    EXPECT_EQ(pairs[0].at("redundantBytes"), copies.bytes);
  }

  std::string m_database;
};

constexpr std::string_view k_locales[] = {"C", "C.UTF-8"};

TEST_F(RealNames, AccentedFolderAndFileWithTheEmbeddedEngine) {
  for (const std::string_view locale : k_locales) {
    SCOPED_TRACE(locale);
    const SelftestRun run = selftest(locale, {m_database});
    expect_names_and_figures(run, m_database, m_database);
    ASSERT_TRUE(run.report.at("census").is_object());
  }
}

// A server user with an accented name and password, made on the server for
// this test and dropped after it. The full statistics are the owner's, so the
// user makes the server's database (the same content as the embedded one).
class RealNamesThroughServer : public RealNames {
 protected:
  void SetUp() override {
    KESTRUNE_REQUIRE_SERVER();
    RealNames::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    m_user = fmt::format("joão{}", getpid());
    m_password = fmt::format("sênha€{}", getpid());
    isql(server_db("employee.fdb"), "UTF8",
         fmt::format("create user \"{0}\" password '{1}' using plugin Srp; commit; "
                     "grant create database to user \"{0}\"; commit;",
                     m_user, m_password),
         sysdba());
    m_user_made = true;

    m_server_folder =
        fs::path(env_or("KESTRUNE_SERVER_DATA", "")) / fmt::format("Produção {}", getpid());
    fs::create_directories(m_server_folder);
    ASSERT_EQ(
        run_command("chown firebird:firebird " + shell_quote(m_server_folder.string())).status, 0);
    m_server_database = server_host() + ":" + (m_server_folder / "acentuação.fdb").string();
    // isql-fb mangles an accented -user when it sends CREATE DATABASE itself,
    // so the statement carries the credentials.
    isql("", "UTF8",
         fmt::format("set names utf8; create database '{}' user '{}' password '{}' page_size 8192 "
                     "default character set utf8;{}",
                     m_server_database, m_user, m_password, k_schema));
    const std::string as_user =
        "-user " + shell_quote(m_user) + " -password " + shell_quote(m_password);
    isql(m_server_database, "NONE", k_four_byte_table, as_user);
  }

  void TearDown() override {
    std::error_code ignored;
    if (!m_server_folder.empty()) fs::remove_all(m_server_folder, ignored);
    if (m_user_made)
      isql(server_db("employee.fdb"), "UTF8",
           fmt::format("revoke create database from user \"{0}\"; "
                       "drop user \"{0}\" using plugin Srp; commit;",
                       m_user),
           sysdba());
    RealNames::TearDown();
  }

  static std::string sysdba() { return "-user SYSDBA -password " + shell_quote(server_password()); }

  fs::path m_server_folder;
  std::string m_server_database;
  std::string m_user;
  std::string m_password;
  bool m_user_made = false;
};

TEST_F(RealNamesThroughServer, AccentedUserAndPasswordAndAccentedFolderAndFile) {
  for (const std::string_view locale : k_locales) {
    SCOPED_TRACE(locale);
    const SelftestRun run = selftest(locale, {m_server_database, m_user, m_password});
    expect_names_and_figures(run, m_server_database, m_database);
  }
  // The accented user is a real check: a wrong password is refused.
  const SelftestRun refused = selftest("C", {m_server_database, m_user, m_password + "x"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.progress.find("ERRO: service manager: "), std::string::npos)
      << refused.progress;
}

// Quoted table names that start with white space other than a blank, one of
// them then with "Index ", each table with one index: the statistics tool
// writes every name as stored, at the margin.
struct NamedTable {
  std::string_view name;
  std::uint64_t rows;
};

constexpr NamedTable k_white_space_tables[] = {
    {"\tT", 50}, {"AAA", 10}, {"\u00A0NB", 20}, {"ZZZ", 30}, {"ÄÖ", 40}, {"\u3000Index Z", 60},
};

std::string white_space_schema() {
  std::string sql = "\nset term ^;\n";
  for (std::size_t i = 0; i < std::size(k_white_space_tables); ++i) {
    const auto& [name, rows] = k_white_space_tables[i];
    sql += fmt::format(
        "create table \"{0}\" (id integer not null, v varchar(20))^\n"
        "create index ix{1} on \"{0}\" (id)^\ncommit^\n"
        "execute block as declare i integer = 1; begin while (i <= {2}) do begin\n"
        "  insert into \"{0}\" values (:i, 'v' || :i); i = i + 1; end end^\ncommit^\n",
        name, i, rows);
  }
  return sql + "set term ;^\n";
}

struct ToolIndex {
  std::string name;
  std::uint64_t leaf = 0;
  std::uint64_t nodes = 0;
};

struct ToolTable {
  std::string name;
  std::uint64_t records = 0;
  std::uint64_t data_pages = 0;
  std::uint64_t fill = 0;
  std::vector<ToolIndex> indexes;
};

// The tables of `k_white_space_tables` as the statistics tool (-a -r) prints
// them, in its order. The names are known, so a header is a line that is one
// of them and its number.
std::vector<ToolTable> tool_tables(const std::string& database) {
  const auto result = run_command("timeout -s TERM 120 fbstat -a -r " + shell_quote(database));
  EXPECT_EQ(result.status, 0) << result.out;
  static const std::regex number_suffix(R"( \(\d+\)$)");
  static const std::regex records_line(R"(total records: (\d+))");
  static const std::regex data_line(R"(Data pages: (\d+), average fill: (\d+)%)");
  static const std::regex index_line(R"(^    Index (.+) \(\d+\)$)");
  static const std::regex shape_line(R"(leaf buckets: (\d+), nodes: (\d+))");
  std::vector<ToolTable> tables;
  std::istringstream lines(result.out);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    const bool header = std::ranges::any_of(k_white_space_tables, [&](const NamedTable& t) {
      return line.starts_with(t.name) &&
             std::regex_match(line.substr(t.name.size()), number_suffix);
    });
    if (header) {
      tables.emplace_back().name = std::regex_replace(line, number_suffix, "");
    } else if (tables.empty()) {
      continue;
    } else if (std::regex_search(line, m, records_line)) {
      tables.back().records = std::stoull(m[1]);
    } else if (std::regex_search(line, m, data_line)) {
      tables.back().data_pages = std::stoull(m[1]);
      tables.back().fill = std::stoull(m[2]);
    } else if (std::regex_search(line, m, index_line)) {
      tables.back().indexes.emplace_back().name = m[1];
    } else if (!tables.back().indexes.empty() && std::regex_search(line, m, shape_line)) {
      tables.back().indexes.back().leaf = std::stoull(m[1]);
      tables.back().indexes.back().nodes = std::stoull(m[2]);
    }
  }
  return tables;
}

using NamesStartingWithWhiteSpace = AccentedFolder;

TEST_F(NamesStartingWithWhiteSpace, EveryTableKeepsItsOwnFiguresAsTheStatisticsToolPrintsThem) {
  const std::string database = create_database("espaços.fdb", white_space_schema());
  ASSERT_TRUE(fs::exists(database));
  // Read before the run: the embedded engine holds the file per process.
  const std::vector<ToolTable> tool = tool_tables(database);
  ASSERT_EQ(tool.size(), std::size(k_white_space_tables));
  for (const auto& [name, rows] : k_white_space_tables) {
    const auto found = std::ranges::find(tool, name, &ToolTable::name);
    ASSERT_NE(found, tool.end()) << name;
    EXPECT_EQ(found->records, rows) << name;
  }

  for (const std::string_view locale : k_locales) {
    SCOPED_TRACE(locale);
    const SelftestRun run = selftest(locale, {database});
    ASSERT_EQ(run.status, 0) << run.progress;
    ASSERT_TRUE(run.report.is_object()) << run.progress;
    const json& tables = run.report.at("tables");
    ASSERT_EQ(tables.size(), tool.size()) << tables.dump();
    for (std::size_t i = 0; i < tool.size(); ++i) {
      const ToolTable& want = tool[i];
      const json& got = tables[i];
      SCOPED_TRACE(want.name);
      EXPECT_EQ(got.at("name"), want.name);
      EXPECT_EQ(got.at("records"), want.records);
      EXPECT_EQ(got.at("dataPages"), want.data_pages);
      EXPECT_EQ(got.at("fill"), want.fill);
      EXPECT_EQ(got.at("indexCount"), want.indexes.size());
      const std::vector<json> indexes = named(run.report.at("indexes"), "table", want.name);
      ASSERT_EQ(indexes.size(), want.indexes.size());
      for (std::size_t j = 0; j < indexes.size(); ++j) {
        EXPECT_EQ(indexes[j].at("name"), want.indexes[j].name);
        EXPECT_EQ(indexes[j].at("leaf"), want.indexes[j].leaf);
        EXPECT_EQ(indexes[j].at("nodes"), want.indexes[j].nodes);
      }
    }
    EXPECT_EQ(run.report.at("indexes").size(), std::size(k_white_space_tables));
  }
}

}  // namespace
}  // namespace kestrune::testing
