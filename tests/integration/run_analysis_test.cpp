/*
 * Integration tests that run run_analysis end to end and check its report against independent
 * counts. The databases are opened as embedded files and also through each test server. The census
 * is checked against a page-by-page type count. Table and index figures are checked against the
 * server's statistics tool, parsed by tool_figures. BLOB sums and copied values are checked
 * against isql-fb queries sent by run_isql. isql always reads a copy made beside the database and
 * removed afterwards, so its garbage collection cannot change record versions that later tests in
 * the process count. Failure texts and the executable's --selftest output and exit code are
 * checked too.
 */
#include "analysis/run_analysis.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <vector>

#include "command_output.hpp"
#include "fbapi/query.hpp"
#include "fbapi_support.hpp"
#include "page_types_by_seeking.hpp"
#include "test_env.hpp"

namespace kestrune::analysis {
namespace {

using kestrune::testing::embedded_db;
using kestrune::testing::run_command;
using kestrune::testing::shell_quote;
using kestrune::testing::TestServer;

// Sink that drops every progress report, for tests that do not look at progress.
const ProgressSink k_quiet = [](std::string_view, std::optional<double>, std::string) {};

// The database text is stored as given, untrimmed, so callers can pass padded or blank paths and
// check how run_analysis handles them.
Params sample_params(std::string database) {
  Params params;
  params.database = std::move(database);
  params.user = "SYSDBA";
  params.password = kestrune::testing::server_password();
  params.census = true;
  params.blobs = true;
  params.dupScan = true;
  params.dupMinMb = 0.0;
  return params;
}

// How the tests reach an isql-fb: a command prefix for another server's own
// tools (none: the host's) and the credentials it needs.
struct Isql {
  std::string tool;
  // The default carries no password, which suits the host's own tools on an embedded file; the
  // server test adds one.
  std::string credentials = "-user SYSDBA";
};

// The SQL goes through printf with headings off, so the output is bare values. timeout sends TERM
// after 60 seconds so a hung isql cannot stall the suite. Only standard output is returned; the
// exit status is not looked at.
std::string run_isql(const Isql& isql, const std::string& database, const std::string& sql) {
  return run_command("printf '%s\\n' " + shell_quote("set heading off; " + sql) +
                     " | timeout -s TERM 60 " + isql.tool + " isql-fb -q -ch UTF8 " +
                     isql.credentials + " " + shell_quote(database))
      .out;
}

// The first two numbers isql-fb printed.
std::pair<std::uint64_t, std::uint64_t> two_numbers(const std::string& text) {
  // Extraction stops at the first non-number and leaves the remaining figures at 0, so "40 17740"
  // gives {40, 17740} and empty output gives {0, 0}.
  std::istringstream words(text);
  std::uint64_t first = 0, second = 0;
  words >> first >> second;
  return {first, second};
}

// count and byte sum of one BLOB column as isql-fb computes them.
std::pair<std::uint64_t, std::uint64_t> isql_blob_figures(const Isql& isql,
                                                          const std::string& database,
                                                          const BlobColumn& column) {
  // Identifiers are quoted so mixed-case and accented names survive. coalesce turns the null sum
  // of a column with no values into 0, which two_numbers can read.
  const std::string sql = "select count(*), coalesce(sum(octet_length(" +
                          fbapi::quote_identifier(column.column) + ")), 0) from " +
                          fbapi::quote_identifier(column.table) + " where " +
                          fbapi::quote_identifier(column.column) + " is not null;";
  return two_numbers(run_isql(isql, database, sql));
}

// Exact name match. The pointer refers into report.tables and holds only while the report is
// unchanged; nullptr when no table matches.
const TableStats* find_table(const Report& report, std::string_view name) {
  const auto found = std::ranges::find(report.tables, name, &TableStats::name);
  return found == report.tables.end() ? nullptr : &*found;
}

TEST(RunAnalysis, WholeRunOnAnEmbeddedDatabase) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  const std::string path = embedded_db("sample_8k.fdb");
  std::vector<std::string> stages;
  // A stage is appended only when it differs from the last one, so repeated reports within one
  // stage count once.
  const ProgressSink sink = [&](std::string_view stage, std::optional<double>, std::string) {
    if (stages.empty() || stages.back() != stage) stages.emplace_back(stage);
  };
  // The path is padded with spaces and a tab; the check below expects the report to carry the
  // trimmed path.
  auto report = run_analysis(sample_params("  " + path + "\t"), sink);
  ASSERT_TRUE(report.has_value()) << report.error();

  EXPECT_EQ(report->database, path);
  EXPECT_EQ(report->pageSize, 8192u);
  // A file this small is counted before the census's first progress report is due.
  EXPECT_EQ(stages, (std::vector<std::string>{"init", "header", "gstat", "blobs", "dup", "done"}));

  // Census against a count of the file that seeks to every page.
  ASSERT_TRUE(report->census.has_value());
  ASSERT_TRUE(report->fileSize.has_value());
  std::map<std::string, std::uint64_t> counted;
  std::uint64_t total = 0;
  for (const auto& row : report->census->rows) {
    counted[row.key] = row.pages;
    total += row.pages;
  }
  // Every page type and its page count must equal what seeking to each page of the file finds.
  EXPECT_EQ(counted, kestrune::testing::page_types_by_seeking(path, 8192).pages_by_key);
  EXPECT_EQ(total, report->census->totalPages);
  // Integer division, so this holds only when the census counted every whole page of the file.
  EXPECT_EQ(report->census->totalPages, *report->fileSize / 8192);

  // Tables and indexes as the statistics give them for the known schema.
  const TableStats* pedidos = find_table(*report, "PEDIDOS");
  ASSERT_NE(pedidos, nullptr);
  EXPECT_EQ(pedidos->records, 20000u);
  EXPECT_EQ(pedidos->versions, 2500u);
  EXPECT_EQ(pedidos->maxVersions, 2u);
  EXPECT_GT(pedidos->dataPages, 0u);
  // Data bytes are whole pages: dataPages × 8192.
  EXPECT_EQ(pedidos->dataBytes, pedidos->dataPages * 8192);
  const auto index = std::ranges::find(report->indexes, "IDX_PEDIDOS_SITUACAO", &IndexStats::name);
  ASSERT_NE(index, report->indexes.end());
  EXPECT_EQ(index->table, "PEDIDOS");
  EXPECT_EQ(index->nodes, 20000u);
  // 20000 nodes less 19995 duplicates leaves 5 keys that do not repeat the key before them.
  EXPECT_EQ(index->dup, 19995u);
  EXPECT_EQ(index->maxDup, 3999u);
  // The accented name with embedded quotes must come through unchanged.
  ASSERT_NE(find_table(*report, "Preço \"Especial\""), nullptr);
  const TableStats* rascunhos = find_table(*report, "RASCUNHOS");
  ASSERT_NE(rascunhos, nullptr);
  EXPECT_EQ(rascunhos->records, 0u);

  // BLOB columns against isql-fb running the same sums; the empty table is skipped.
  ASSERT_TRUE(report->blobsMeasured);
  ASSERT_EQ(report->blobs.size(), 5u);
  // Descending by bytes, so blobs[0] is the largest column.
  EXPECT_TRUE(std::ranges::is_sorted(report->blobs, std::ranges::greater{}, &BlobColumn::bytes));
  // isql-fb reads with garbage collection on, which would drop the old record
  // versions later tests of this process expect, so it reads a copy made beside the file.
  const std::string copy =
      (std::filesystem::path(path).parent_path() / "run_analysis_isql_copy.fdb").string();
  // overwrite_existing keeps a copy left by an earlier aborted run from failing the copy.
  std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
  for (const auto& column : report->blobs) {
    SCOPED_TRACE(column.table + "." + column.column);
    // Host tools with the default credentials.
    const auto [count, bytes] = isql_blob_figures(Isql{}, copy, column);
    EXPECT_EQ(column.count, count);
    EXPECT_EQ(column.bytes, bytes);
  }
  // EXPECT failures inside the loop do not return, so the copy is still removed.
  std::filesystem::remove(copy);
  EXPECT_EQ(report->blobs[0].table, "CONTRATOS");
  EXPECT_EQ(report->blobs[0].column, "TEXTO");
  EXPECT_EQ(report->blobs[0].bytes, 1395000u);
  const TableStats* contratos = find_table(*report, "CONTRATOS");
  ASSERT_NE(contratos, nullptr);
  // TEXTO's 1395000 bytes plus 737280 more give 2132280.
  EXPECT_EQ(contratos->blobPayload, 1395000u + 737280u);
  // Measuring read every row; the old versions are still there.
  EXPECT_EQ(contratos->versions, 4u);

  // The copied values are found from the side whose values all match.
  ASSERT_TRUE(report->dup.has_value());
  ASSERT_EQ(report->dup->pairs.size(), 1u);
  const DupPair& pair = report->dup->pairs[0];
  EXPECT_EQ(pair.column, "ARQUIVO_MORTO.COPIA");
  EXPECT_EQ(pair.alsoIn, "DOCUMENTOS.CONTEUDO");
  EXPECT_EQ(pair.matched, 40u);
  EXPECT_EQ(pair.total, 40u);
  // Exact equality works here because 40 of 40 gives exactly 100.0.
  EXPECT_EQ(pair.pct, 100.0);
  EXPECT_EQ(pair.redundantBytes, 17740u);

  EXPECT_FALSE(report->findings.empty());
}

// A copy whose first data page of CONTRATOS says it is a pointer page: the
// engine refuses that table's statements while the connection goes on. The
// run ends, and its findings say first which columns were not measured and
// why; the BLOB efficiency, which would rest on the rest, is not given.
TEST(RunAnalysis, ColumnsOfADamagedTableAreNamedInTheFindings) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  constexpr std::uint64_t k_page_size = 8192;
  // In this sample, page 441 is CONTRATOS's first data page. The check below stops the test if the
  // sample changes.
  constexpr std::uint64_t k_page = 441;
  const std::string sample = embedded_db("sample_8k.fdb");
  const std::string copy =
      (std::filesystem::path(sample).parent_path() / "run_analysis_damaged_copy.fdb").string();
  std::filesystem::copy_file(sample, copy, std::filesystem::copy_options::overwrite_existing);
  {
    std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
    // Offset 441 × 8192 = 3612672, the first byte of the page, which holds its type: 5 here,
    // rewritten to 4.
    file.seekg(k_page * k_page_size);
    ASSERT_EQ(file.get(), 5) << "page " << k_page << " is no longer a data page";
    file.seekp(k_page * k_page_size);
    file.put(4);
    // The stream closes at the end of this block, so the byte is written before run_analysis opens
    // the file.
    ASSERT_TRUE(file.good());
  }
  const auto report = run_analysis(sample_params(copy), k_quiet);
  // Removed before the assertions so a failure does not leave the damaged copy behind.
  std::filesystem::remove(copy);
  ASSERT_TRUE(report.has_value()) << report.error();
  // BLOB measuring still counts as done even though one table's columns failed.
  EXPECT_TRUE(report->blobsMeasured);
  ASSERT_GE(report->findings.size(), 2u);
  // The first two findings name the failed columns, ANEXO before TEXTO.
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string& finding = report->findings[i];
    SCOPED_TRACE(finding);
    EXPECT_TRUE(finding.starts_with(i == 0 ? "Coluna CONTRATOS.ANEXO não medida (BLOBs): "
                                           : "Coluna CONTRATOS.TEXTO não medida (BLOBs): "));
    // Each finding carries the engine's own error text.
    EXPECT_NE(finding.find("page 441 is of wrong type"), std::string::npos);
  }
  for (const std::string& finding : report->findings)
    EXPECT_FALSE(finding.starts_with("Eficiência")) << finding;
  // The failed table's columns are left out of the BLOB list rather than listed with zeros.
  EXPECT_EQ(std::ranges::count(report->blobs, "CONTRATOS", &BlobColumn::table), 0);
}

TEST(RunAnalysis, ThroughTheServerGivesTheSameTablesWithoutCensus) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  KESTRUNE_REQUIRE_SERVER();
  auto local = run_analysis(sample_params(embedded_db("sample_8k.fdb")), k_quiet);
  ASSERT_TRUE(local.has_value()) << local.error();
  std::vector<std::string> census_notes;
  // Only census-stage messages are kept; exactly one is expected, the note that the census was
  // skipped.
  const ProgressSink sink = [&](std::string_view stage, std::optional<double>, std::string msg) {
    if (stage == "census") census_notes.push_back(std::move(msg));
  };
  auto remote = run_analysis(sample_params(kestrune::testing::server_db("sample_8k.fdb")), sink);
  ASSERT_TRUE(remote.has_value()) << remote.error();

  EXPECT_FALSE(remote->census.has_value());
  EXPECT_FALSE(remote->fileSize.has_value());
  EXPECT_EQ(census_notes, std::vector<std::string>{
                              "Censo de páginas ignorado: arquivo não acessível localmente"});
  // Compared position by position, so both runs must list tables in the same order.
  ASSERT_EQ(remote->tables.size(), local->tables.size());
  for (std::size_t i = 0; i < local->tables.size(); ++i) {
    SCOPED_TRACE(local->tables[i].name);
    EXPECT_EQ(remote->tables[i].name, local->tables[i].name);
    EXPECT_EQ(remote->tables[i].records, local->tables[i].records);
    EXPECT_EQ(remote->tables[i].dataPages, local->tables[i].dataPages);
    EXPECT_EQ(remote->tables[i].blobPayload, local->tables[i].blobPayload);
  }
  EXPECT_EQ(remote->indexes.size(), local->indexes.size());
  ASSERT_TRUE(remote->dup.has_value());
  EXPECT_EQ(remote->dup->pairs.size(), 1u);
}

// Integer figures of each table and each index ("Table/Index") as the
// statistics tool prints them, read line by line: "label: number".
std::map<std::string, std::map<std::string, std::uint64_t>> tool_figures(const std::string& text) {
  // A table header is an unindented line ending in " (number)". For example, "PEDIDOS (128)" names
  // the table PEDIDOS.
  static const std::regex table_header(R"(^(\S.*) \(\d+\)$)");
  // An index header is indented four spaces, as in "    Index IDX_PEDIDOS_SITUACAO (2)".
  static const std::regex index_header(R"(^    Index (.+) \(\d+\)$)");
  // A label of letters and spaces, then ": digits", ended by a comma or the end of the line. A
  // line such as "Primary pointer page: 123, Index root page: 124" gives two figures.
  static const std::regex figure(R"(([A-Za-z][A-Za-z ]*): (\d+)(?=,|$))");
  std::map<std::string, std::map<std::string, std::uint64_t>> result;
  std::istringstream lines(text);
  std::string line, table, owner;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, match, table_header)) {
      // A new table also resets the owner, so the figures that follow go to the table until an
      // index header appears.
      table = owner = match[1];
    } else if (!table.empty() && std::regex_match(line, match, index_header)) {
      owner = table + "/" + match[1].str();
    } else if (!owner.empty()) {
      for (std::sregex_iterator it(line.begin(), line.end(), figure), end; it != end; ++it)
        result[owner][(*it)[1]] = std::stoull((*it)[2]);
    }
  }
  return result;
}

// A whole run through each server, compared with that server's own tools:
// its statistics tool for every table and index figure, its isql for the
// BLOB sums and for the copied values the duplicate scan must find.
class WholeRunThroughServer : public ::testing::TestWithParam<TestServer> {};

// Runs once for each server in the test list; the run never takes a census, because the file is
// not read locally.
TEST_P(WholeRunThroughServer, FiguresEqualTheServersOwnTools) {
  const TestServer& server = GetParam();
  KESTRUNE_REQUIRE_TEST_SERVER(server);
  const std::string database = server.db("sample_8k.fdb");
  std::vector<std::string> census_notes;
  const ProgressSink sink = [&](std::string_view stage, std::optional<double>, std::string msg) {
    if (stage == "census") census_notes.push_back(std::move(msg));
  };
  auto report = run_analysis(sample_params(database), sink);
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(report->pageSize, 8192u);
  EXPECT_FALSE(report->census.has_value());
  EXPECT_EQ(census_notes, std::vector<std::string>{
                              "Censo de páginas ignorado: arquivo não acessível localmente"});

  const std::string password = shell_quote(kestrune::testing::server_password());
  const auto tool = tool_figures(kestrune::testing::fbstat(
      "-a -r", database, "-user SYSDBA -password " + password, server.tool()));
  // Guards against a tool output that parsed into nothing, which would otherwise let the
  // comparison pass vacuously.
  ASSERT_TRUE(tool.contains("PEDIDOS")) << "no statistics from the tool";
  // The comparison covers record versions and BLOB pages, not just zeros.
  ASSERT_GT(tool.at("PEDIDOS").at("total versions"), 0u);
  ASSERT_GT(tool.at("CONTRATOS").at("blob pages"), 0u);
  std::size_t compared_tables = 0, compared_indexes = 0;
  for (const auto& [owner, figures] : tool) {
    SCOPED_TRACE(owner);
    // A label the tool did not print counts as 0.
    const auto field = [&](const char* label) {
      return figures.contains(label) ? figures.at(label) : 0u;
    };
    // Owners containing '/' are indexes, written as "TABLE/INDEX" by tool_figures.
    if (const auto slash = owner.find('/'); slash != std::string::npos) {
      const auto index = std::ranges::find_if(report->indexes, [&](const IndexStats& i) {
        return i.table == owner.substr(0, slash) && i.name == owner.substr(slash + 1);
      });
      ASSERT_NE(index, report->indexes.end());
      EXPECT_EQ(index->depth, field("depth"));
      EXPECT_EQ(index->leaf, field("leaf buckets"));
      EXPECT_EQ(index->nodes, field("nodes"));
      EXPECT_EQ(index->dup, field("total dup"));
      EXPECT_EQ(index->maxDup, field("max dup"));
      ++compared_indexes;
    } else {
      const TableStats* table = find_table(*report, owner);
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(table->records, field("total records"));
      EXPECT_EQ(table->versions, field("total versions"));
      EXPECT_EQ(table->maxVersions, field("max versions"));
      EXPECT_EQ(table->dataPages, field("Data pages"));
      EXPECT_EQ(table->blobPages, field("blob pages"));
      EXPECT_EQ(table->gstatBlobBytes, field("total length"));
      ++compared_tables;
    }
  }
  // With each owner found in the report, equal counts mean the tool and the report cover the same
  // tables and indexes.
  EXPECT_EQ(compared_tables, report->tables.size());
  EXPECT_EQ(compared_indexes, report->indexes.size());

  // isql reads with garbage collection on, which would drop the old record
  // versions later tests of this process expect, so it reads a copy made
  // beside the file.
  const std::string analysed = server.path("sample_8k.fdb");
  const std::string copy_path =
      (std::filesystem::path(analysed).parent_path() / "run_analysis_isql_copy.fdb").string();
  // The copy is made with the server's own command prefix, so it lands on the server's filesystem
  // beside its file.
  const auto copy =
      run_command(server.tool() + " cp -p " + shell_quote(analysed) + " " + shell_quote(copy_path));
  ASSERT_EQ(copy.status, 0) << "could not copy the database beside the server's copy";
  const Isql isql{server.tool(), "-user SYSDBA -password " + password};
  // host:path makes isql open the copy through that server.
  const std::string copy_db = server.host() + ":" + copy_path;
  ASSERT_EQ(report->blobs.size(), 5u);
  for (const auto& column : report->blobs) {
    SCOPED_TRACE(column.table + "." + column.column);
    const auto [count, bytes] = isql_blob_figures(isql, copy_db, column);
    EXPECT_EQ(column.count, count);
    EXPECT_EQ(column.bytes, bytes);
  }
  // The copied values: those equal to some value of the other column.
  const auto [copied, copied_bytes] = two_numbers(run_isql(
      isql, copy_db,
      "select count(*), coalesce(sum(octet_length(a.copia)), 0) from arquivo_morto a where "
      "exists (select 1 from documentos d where d.conteudo = a.copia);"));
  // The constant second column gives two_numbers its pair; only the count of non-null values is
  // used.
  const std::uint64_t values =
      two_numbers(
          run_isql(isql, copy_db, "select count(*), 0 from arquivo_morto where copia is not null;"))
          .first;
  // Removed before the assertions so the copy is gone even when they fail.
  run_command(server.tool() + " rm -f " + shell_quote(copy_path));
  ASSERT_GT(copied, 0u);
  ASSERT_TRUE(report->dup.has_value());
  ASSERT_EQ(report->dup->pairs.size(), 1u);
  const DupPair& pair = report->dup->pairs[0];
  EXPECT_EQ(pair.column, "ARQUIVO_MORTO.COPIA");
  EXPECT_EQ(pair.alsoIn, "DOCUMENTOS.CONTEUDO");
  EXPECT_EQ(pair.matched, copied);
  // total counts every non-null value of the copying column; matched counts only those also found
  // in the other column.
  EXPECT_EQ(pair.total, values);
  EXPECT_EQ(pair.redundantBytes, copied_bytes);
}

// One instance per configured server, named by test_server_name.
INSTANTIATE_TEST_SUITE_P(Servers, WholeRunThroughServer,
                         ::testing::ValuesIn(kestrune::testing::k_test_servers),
                         kestrune::testing::test_server_name);

TEST(RunAnalysis, FailureTexts) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  {
    int reports = 0;
    const ProgressSink counting = [&](std::string_view, std::optional<double>, std::string) {
      ++reports;
    };
    // A path of whitespace only is refused before any progress is reported.
    auto blank = run_analysis(sample_params(" \t "), counting);
    ASSERT_FALSE(blank.has_value());
    EXPECT_EQ(blank.error(), "informe o caminho da base");
    EXPECT_EQ(reports, 0);
  }
  {
    auto missing = run_analysis(sample_params(embedded_db("does_not_exist.fdb")), k_quiet);
    ASSERT_FALSE(missing.has_value());
    // The error names the missing file.
    EXPECT_TRUE(missing.error().find("does_not_exist.fdb") != std::string::npos) << missing.error();
  }
}

TEST(RunAnalysis, WrongPasswordThroughTheServer) {
  KESTRUNE_REQUIRE_DB("sample_8k.fdb");
  KESTRUNE_REQUIRE_SERVER();
  auto params = sample_params(kestrune::testing::server_db("sample_8k.fdb"));
  params.password = "not-the-password";
  auto report = run_analysis(params, k_quiet);
  ASSERT_FALSE(report.has_value());
  // A failed login through the server is reported by the service manager step, with that prefix.
  EXPECT_TRUE(report.error().starts_with("service manager: ")) << report.error();
  EXPECT_NE(report.error().find("password"), std::string::npos) << report.error();
}

TEST(Selftest, PrintsTheReportOfATestDatabase) {
  KESTRUNE_REQUIRE_DB("sample_4k.fdb");
  // Standard error is discarded, so the output holds only the JSON report.
  const auto result = run_command(std::string(KESTRUNE_EXECUTABLE) + " --selftest " +
                                  shell_quote(embedded_db("sample_4k.fdb")) + " --dup 2>/dev/null");
  ASSERT_EQ(result.status, 0) << result.out;
  ASSERT_TRUE(result.out.ends_with("}\n"));
  const auto report = nlohmann::json::parse(result.out);
  EXPECT_EQ(report.at("pageSize"), 4096);
  // The report has exactly 12 top-level keys.
  EXPECT_EQ(report.size(), 12u);
  EXPECT_EQ(report.at("dup").at("pairs").size(), 1u);
  // As with the embedded run, census pages times the page size must equal the file size.
  EXPECT_EQ(report.at("census").at("totalPages").get<std::uint64_t>() * 4096,
            report.at("fileSize").get<std::uint64_t>());
}

TEST(Selftest, FailureGoesToStandardErrorWithExitCodeOne) {
  // 2>&1 first points standard error at the captured pipe, then standard output goes to /dev/null,
  // so out holds only the error text.
  const auto result = run_command(std::string(KESTRUNE_EXECUTABLE) + " --selftest 2>&1 >/dev/null");
  EXPECT_EQ(result.out, "ERRO: informe o caminho da base\n");
  // The process must exit normally with status 1, not be killed by a signal.
  EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 1);
}

}  // namespace
}  // namespace kestrune::analysis
