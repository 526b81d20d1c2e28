// Names and text as Brazilian databases have them: a database in an accented
// folder with an accented file name, a server user with an accented name and
// password, UTF-8 text BLOBs duplicated across two tables, a table whose name
// starts with a blank and one whose name holds a character of four bytes,
// tables whose names start with other white space, and tables and indexes
// whose names hold line breaks and lines of the statistics tool's own forms.
// The program runs as users start it, under the "C" and a UTF-8 locale, with
// the embedded engine and through the 3.0 and 4.0 servers.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "command_output.hpp"
#include "fbapi_support.hpp"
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

// isql-fb's output for `sql` on `database` (none: the SQL creates one);
// `tool` is the command prefix of another server's own tools.
std::string isql(const std::string& database, std::string_view charset, std::string_view sql,
                 const std::string& credentials = "-user SYSDBA", const std::string& tool = "") {
  const auto result = run_command("printf '%s\\n' " + shell_quote(std::string(sql)) +
                                  " | LC_ALL=C.UTF-8 timeout -s TERM 120 " + tool +
                                  " isql-fb -q -b -ch " + std::string(charset) + " " + credentials +
                                  (database.empty() ? "" : " " + shell_quote(database)) + " 2>&1");
  EXPECT_EQ(result.status, 0) << sql << "\n" << result.out;
  return result.out;
}

// Count and byte sum of one column as isql-fb computes them.
ColumnFigures isql_figures(const std::string& database, std::string_view charset,
                           std::string_view quoted_table, std::string_view quoted_column,
                           const std::string& credentials = "-user SYSDBA",
                           const std::string& tool = "") {
  const std::string out = isql(
      database, charset,
      fmt::format("set heading off; select count(*), coalesce(sum(octet_length({1})), 0) from {0} "
                  "where {1} is not null;",
                  quoted_table, quoted_column),
      credentials, tool);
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

  // The program's self-test with `arguments` under `locale`, asked for the
  // BLOB work by `mode`.
  SelftestRun selftest(std::string_view locale, const std::vector<std::string>& arguments,
                       std::string_view mode = "--dup") {
    const fs::path progress_file = m_folder / "progress.txt";
    std::string command = fmt::format("env LANG={0} LC_ALL={0} {1} --selftest", locale,
                                      shell_quote(KESTRUNE_EXECUTABLE));
    for (const auto& argument : arguments) command += " " + shell_quote(argument);
    command += fmt::format(" {} 2>{}", mode, shell_quote(progress_file.string()));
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

// Quoted names that the statistics tool prints raw, each index on columns of
// its table: names that start with white space other than a blank, one of
// them then with "Index ", and names holding line breaks followed by the
// forms of the tool's header and figure lines. Every table gets `rows` rows
// with a BLOB each.
struct NamedIndex {
  std::string name;
  std::string columns;
};

struct NamedTable {
  std::string name;
  std::uint64_t rows;
  std::vector<NamedIndex> indexes{};
};

const std::vector<NamedTable> k_white_space_tables = {
    {"\tT", 50, {{"IX0", "id"}}},      {"AAA", 10, {{"IX1", "id"}}},
    {"\u00A0NB", 20, {{"IX2", "id"}}}, {"ZZZ", 30, {{"IX3", "id"}}},
    {"ÄÖ", 40, {{"IX4", "id"}}},       {"\u3000Index Z", 60, {{"IX5", "id"}}},
};

// Names of up to 31 bytes, as Firebird 3.0 takes them.
const std::vector<NamedTable> k_line_break_tables = {
    {"T1", 3000, {{"J\n", "id"}, {"X (1)\n Primary pointer page:\nZ", "g"}}},
    {"T2", 3000, {{"IX_T2", "id"}}},
    {"T2\ntotal dup:99999, max dup:9\nX", 20},
    {"ZZ\n", 20000},
    {"X (1)\n Primary pointer page:\nY", 30},
    {"T (1)\n Primary pointer page:\nX", 40},
    {"E\n\nF", 50},
    {"\nA", 60},
    {"    Index X (1)\nY", 70},
};

// Firebird 4.0 takes 63 characters: a whole pointer-page line and an index's
// shape fit in a name, and an index name of four-byte characters overflows
// the tool's line for its header, which loses its end and number.
std::vector<NamedTable> firebird4_line_break_tables() {
  std::vector<NamedTable> tables = k_line_break_tables;
  std::string emoji_name;
  for (int i = 0; i < 63; ++i) emoji_name += "😀";
  tables[0].indexes.push_back({"K (1)\n    Primary pointer page: 1, Index root page: 2\nL", "v"});
  tables[0].indexes.push_back({emoji_name, "g, id"});
  tables.push_back({"X (2)\n    Primary pointer page: 1, Index root page: 2\nY", 80});
  tables.push_back({"    Index Q (1)\n\tDepth: 1, leaf buckets: 1, nodes: 1\nW", 90});
  tables.push_back({"T2x\n\tAverage node length: 1.00, total dup: 99999, max dup: 9", 100});
  return tables;
}

std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (const char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string named_tables_schema(const std::vector<NamedTable>& tables) {
  std::string sql = "\nset term ^;\n";
  for (const auto& [name, rows, indexes] : tables) {
    sql += fmt::format(
        "create table {} (id integer not null, g integer, v varchar(20), b blob sub_type text)^\n",
        quoted(name));
    for (const auto& index : indexes)
      sql += fmt::format("create index {} on {} ({})^\n", quoted(index.name), quoted(name),
                         index.columns);
    sql += fmt::format(
        "commit^\nexecute block as declare i integer = 1; begin while (i <= {1}) do begin\n"
        "  insert into {0} values (:i, mod(:i, 10), 'v' || :i, 'b' || :i); i = i + 1; end end^\n"
        "commit^\n",
        quoted(name), rows);
  }
  return sql + "set term ;^\n";
}

struct ToolIndex {
  std::string name;     // as the schema names it
  std::string printed;  // as the tool printed it
  std::uint64_t leaf = 0;
  std::uint64_t nodes = 0;
  std::uint64_t dup = 0;
};

struct ToolTable {
  std::string name;
  std::uint64_t records = 0;
  std::uint64_t data_pages = 0;
  std::uint64_t fill = 0;
  std::vector<ToolIndex> indexes;
};

// The tables of `tables` as the statistics tool (-a -r) prints them in
// `text`, in its order. The names are known, so a table's header is found
// as its name, its number and the pointer-page line, and an index's as
// "    Index ", its name and the index's shape; each block runs to the empty
// line after it.
std::vector<ToolTable> tool_tables(const std::string& text, const std::vector<NamedTable>& tables) {
  const std::size_t pages = text.find("\nAnalyzing database pages ...\n");
  EXPECT_NE(pages, std::string::npos) << text;
  const auto block = [&](std::size_t at) { return text.substr(at, text.find("\n\n", at) - at); };
  const auto number = [](const std::string& in, const std::regex& pattern, int group) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(in, m, pattern)) << in;
    return m.empty() ? 0 : std::stoull(m[group]);
  };
  static const std::regex records(R"(\n    Average record length: [\d.]+, total records: (\d+)\n)");
  static const std::regex data(R"(\n    Data pages: (\d+), average fill: (\d+)%\n)");
  static const std::regex shape(
      R"(^\n\tRoot page: \d+, depth: \d+, leaf buckets: (\d+), nodes: (\d+)\n)");
  static const std::regex dups(
      R"(\n\tAverage node length: [\d.]+, total dup: (\d+), max dup: \d+\n)");
  std::vector<std::pair<std::size_t, ToolTable>> found;
  for (const auto& [name, rows, indexes] : tables) {
    SCOPED_TRACE(name);
    std::smatch m;
    const std::regex header(
        "\n" + std::regex_replace(name, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
        R"( \(\d+\)\n    Primary pointer page: \d+, Index root page: \d+\n)");
    if (!std::regex_search(text.cbegin() + static_cast<std::ptrdiff_t>(pages), text.cend(), m,
                           header)) {
      ADD_FAILURE() << "no header in the tool's text";
      continue;
    }
    const std::size_t at = pages + static_cast<std::size_t>(m.position(0));
    const std::string figures = block(at + static_cast<std::size_t>(m.length(0)) - 1);
    ToolTable table{.name = name,
                    .records = number(figures, records, 1),
                    .data_pages = number(figures, data, 1),
                    .fill = number(figures, data, 2),
                    .indexes = {}};
    std::vector<std::pair<std::size_t, ToolIndex>> table_indexes;
    for (const auto& index : indexes) {
      // A name the tool cut short is found by its first characters.
      const std::string start = "\n    Index " + index.name.substr(0, 200);
      const std::size_t index_at = text.find(start, at);
      const std::size_t shape_at = text.find("\n\tRoot page: ", index_at);
      if (index_at == std::string::npos || shape_at == std::string::npos) {
        ADD_FAILURE() << "no index " << index.name;
        continue;
      }
      const std::string index_figures = block(shape_at);
      std::string printed = text.substr(index_at + 11, shape_at - index_at - 11);
      printed = std::regex_replace(printed, std::regex(R"( \(\d+\)$)"), "");
      table_indexes.emplace_back(index_at, ToolIndex{.name = index.name,
                                                     .printed = printed,
                                                     .leaf = number(index_figures, shape, 1),
                                                     .nodes = number(index_figures, shape, 2),
                                                     .dup = number(index_figures, dups, 1)});
    }
    std::ranges::sort(table_indexes, {}, &std::pair<std::size_t, ToolIndex>::first);
    for (auto& [index_at, index] : table_indexes) table.indexes.push_back(std::move(index));
    found.emplace_back(at, std::move(table));
  }
  std::ranges::sort(found, {}, &std::pair<std::size_t, ToolTable>::first);
  // And no other table: one pointer-page line a table, besides those that
  // names hold, which are followed by no figures.
  static const std::regex any_table(
      R"(\n    Primary pointer page: \d+, Index root page: \d+\n    Total formats: )");
  EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), any_table),
                          std::sregex_iterator()),
            static_cast<std::ptrdiff_t>(tables.size()));
  std::vector<ToolTable> out;
  for (auto& [at, table] : found) out.push_back(std::move(table));
  return out;
}

// How the run names what the tool printed: with the database attached every
// name is the stored one; from the statistics text alone, a name the tool
// cut short is shown as printed, with the tool's "...".
enum class Naming { stored, printed };

void expect_tool_figures(const json& report, const std::vector<ToolTable>& tool, Naming naming) {
  const json& tables = report.at("tables");
  ASSERT_EQ(tables.size(), tool.size()) << tables.dump();
  std::size_t index_count = 0;
  for (std::size_t i = 0; i < tool.size(); ++i) {
    const ToolTable& want = tool[i];
    const json& got = tables[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got.at("name"), want.name);
    EXPECT_EQ(got.at("records"), want.records);
    EXPECT_EQ(got.at("dataPages"), want.data_pages);
    EXPECT_EQ(got.at("fill"), want.fill);
    EXPECT_EQ(got.at("indexCount"), want.indexes.size());
    const std::vector<json> indexes = named(report.at("indexes"), "table", want.name);
    ASSERT_EQ(indexes.size(), want.indexes.size());
    for (std::size_t j = 0; j < indexes.size(); ++j) {
      const ToolIndex& index = want.indexes[j];
      const std::string name = indexes[j].at("name");
      if (naming == Naming::printed && index.printed.ends_with("...")) {
        EXPECT_TRUE(name.starts_with(index.name.substr(0, 200)) && name.ends_with("...")) << name;
      } else {
        EXPECT_EQ(name, index.name);
      }
      EXPECT_EQ(indexes[j].at("leaf"), index.leaf);
      EXPECT_EQ(indexes[j].at("nodes"), index.nodes);
      EXPECT_EQ(indexes[j].at("dup"), index.dup);
    }
    index_count += want.indexes.size();
  }
  EXPECT_EQ(report.at("indexes").size(), index_count);
}

// With the database attached, each table's BLOB payload as isql-fb sums it.
void expect_payloads(const json& report, const std::vector<NamedTable>& tables,
                     const std::string& database, const std::string& credentials,
                     const std::string& tool = "") {
  for (const auto& table : tables) {
    SCOPED_TRACE(table.name);
    const std::vector<json> found = named(report.at("tables"), "name", table.name);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].at("blobPayload"),
              isql_figures(database, "UTF8", quoted(table.name), "b", credentials, tool).bytes);
  }
}

using RawNames = AccentedFolder;

TEST_F(RawNames, EveryTableAndIndexKeepsItsOwnFiguresAsTheStatisticsToolPrintsThem) {
  const struct {
    const char* what;
    const char* file;
    const std::vector<NamedTable>& tables;
  } schemas[] = {
      {"names starting with white space", "espaços.fdb", k_white_space_tables},
      {"names holding line breaks", "quebras.fdb", k_line_break_tables},
  };
  for (const auto& schema : schemas) {
    SCOPED_TRACE(schema.what);
    const std::string database = create_database(schema.file, named_tables_schema(schema.tables));
    ASSERT_TRUE(fs::exists(database));
    // Read before the runs: the embedded engine holds the file per process.
    const auto tool_text =
        run_command("timeout -s TERM 120 fbstat -a -r " + shell_quote(database) + " 2>&1");
    ASSERT_EQ(tool_text.status, 0) << tool_text.out;
    const std::vector<ToolTable> tool = tool_tables(tool_text.out, schema.tables);
    ASSERT_EQ(tool.size(), schema.tables.size());
    for (const std::string_view locale : k_locales) {
      for (const auto& [mode, naming] :
           {std::pair{"--dup", Naming::stored}, std::pair{"--no-blobs", Naming::printed}}) {
        SCOPED_TRACE(std::string(locale) + " " + mode);
        const SelftestRun run = selftest(locale, {database}, mode);
        ASSERT_EQ(run.status, 0) << run.progress;
        ASSERT_TRUE(run.report.is_object()) << run.progress;
        expect_tool_figures(run.report, tool, naming);
        if (naming == Naming::stored)
          expect_payloads(run.report, schema.tables, database, "-user SYSDBA");
      }
    }
  }
}

// The same through a Firebird 4.0 server, with its own tools, and names of
// up to 63 characters.
TEST_F(RawNames, LongerNamesThroughAFirebird4ServerAsItsOwnToolPrintsThem) {
  const TestServer& server = k_firebird4_server;
  KESTRUNE_REQUIRE_TEST_SERVER(server);
  const std::vector<NamedTable> tables = firebird4_line_break_tables();
  const std::string database = server.new_db("quebras.fdb");
  const std::string credentials = "-user SYSDBA -password " + shell_quote(server_password());
  isql("", "UTF8",
       fmt::format("set names utf8; create database '{}' user SYSDBA password '{}' page_size 8192 "
                   "default character set utf8;{}",
                   database, server_password(), named_tables_schema(tables)),
       "", server.tool());
  const std::vector<ToolTable> tool =
      tool_tables(fbstat("-a -r", database, credentials, server.tool()), tables);
  ASSERT_EQ(tool.size(), tables.size());
  for (const auto& [mode, naming] :
       {std::pair{"--dup", Naming::stored}, std::pair{"--no-blobs", Naming::printed}}) {
    SCOPED_TRACE(mode);
    const SelftestRun run = selftest("C.UTF-8", {database, "SYSDBA", server_password()}, mode);
    ASSERT_EQ(run.status, 0) << run.progress;
    ASSERT_TRUE(run.report.is_object()) << run.progress;
    expect_tool_figures(run.report, tool, naming);
    if (naming == Naming::stored)
      expect_payloads(run.report, tables, database, credentials, server.tool());
  }
}

}  // namespace
}  // namespace kestrune::testing
