// The whole run against the stand-in client library: every step's answer is
// scripted, so failures and cancellations can be placed exactly.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <fstream>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "analysis/cancel.hpp"
#include "analysis/run_analysis.hpp"
#include "fake_library.hpp"
#include "fbapi/param_buffers.hpp"
#include "fbapi/query.hpp"
#include "recording_sink.hpp"
#include "scratch_folder.hpp"
#include "scripted_statements.hpp"

namespace kestrune::analysis {
namespace {

using fake::Row;
using testing::answer_by_text;
using testing::failing_statement;
using testing::SinkReport;
using testing::two_texts;

constexpr std::string_view k_database_path = "/nowhere/kestrune-scripted.fdb";

constexpr std::string_view k_list_sql =
    "select cast(rf.rdb$relation_name as varchar(252) character set octets), "
    "cast(rf.rdb$field_name as varchar(252) character set octets) from rdb$relation_fields rf join "
    "rdb$fields f on f.rdb$field_name = rf.rdb$field_source join rdb$relations r on "
    "r.rdb$relation_name = rf.rdb$relation_name where f.rdb$field_type = 261 and r.rdb$view_blr "
    "is null and coalesce(r.rdb$system_flag, 0) = 0 order by rf.rdb$relation_name, "
    "rf.rdb$field_name";

constexpr std::string_view k_header_text =
    "Database header page information:\n"
    "\tFlags\t\t\t0\n"
    "\tPage size\t\t1024\n"
    "\tODS version\t\t12.0\n";

// Two replies, so the fetch reports twice while the text arrives.
const std::vector<std::string> k_full_text = {
    "Analyzing database pages ...\n"
    "ANEXOS (128)\n"
    "    Primary pointer page: 180, Index root page: 181\n"
    "    Average record length: 50.00, total records: 3\n"
    "    Data pages: 2, data page slots: 2, average fill: 50%\n",
    "    Blobs: 5, total length: 4000, blob pages: 9\n"
    "VAZIA (129)\n"
    "    Primary pointer page: 182, Index root page: 183\n"
    "    Average record length: 0.00, total records: 0\n"};

std::string measure_sql(std::string_view table, std::string_view column) {
  return fmt::format(
      "select cast(count(*) as varchar(24)), cast(coalesce(sum(octet_length(\"{1}\")), 0) as "
      "varchar(24)) from \"{0}\" where \"{1}\" is not null",
      table, column);
}

// The slice is taken from byte 3 for 5 bytes in these runs.
std::string sample_sql(std::string_view table, std::string_view column) {
  return fmt::format(
      "select cast(octet_length(\"{1}\") as varchar(24)), cast(substring(cast(\"{1}\" as blob "
      "sub_type binary) from 3 for 5) as varchar(5) character set octets) from \"{0}\" where "
      "\"{1}\" is not null",
      table, column);
}

fake::StatementScript sampled(std::vector<Row> rows) {
  return fake::answer({{testing::k_nullable_varchar, 24}, {testing::k_nullable_varchar, 5}},
                      std::move(rows));
}

// A statistics reply holding `text`; `last` ends the service's output.
std::string reply(std::string_view text, bool last) {
  std::string out{static_cast<char>(fbapi::abi::isc_info_svc_to_eof),
                  static_cast<char>(text.size() & 0xFF), static_cast<char>(text.size() >> 8)};
  out += text;
  out += static_cast<char>(last ? fbapi::abi::isc_info_end : fbapi::abi::isc_info_truncated);
  return out;
}

class ScriptedRun : public testing::ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    clear_cancellation();
    header_text = k_header_text;
    full_text = k_full_text;
    // Three BLOB columns, one in a table the statistics saw empty.
    statements = {
        {std::string(testing::k_stored_names_sql),
         testing::stored_names({{"128", "ANEXOS", std::nullopt, std::nullopt},
                                {"129", "VAZIA", std::nullopt, std::nullopt}})},
        {std::string(k_list_sql),
         fake::answer({{testing::k_varchar, 31}, {testing::k_varchar, 31}},
                      {{"ANEXOS", "ARQUIVO"}, {"ANEXOS", "COPIA"}, {"VAZIA", "FOTO"}})},
        {measure_sql("ANEXOS", "ARQUIVO"), two_texts("3", "3000")},
        {measure_sql("ANEXOS", "COPIA"), two_texts("2", "2000")},
        {sample_sql("ANEXOS", "ARQUIVO"), sampled(std::vector<Row>(3, {"1000", "aaaaa"}))},
        {sample_sql("ANEXOS", "COPIA"), sampled({{"1000", "aaaaa"}, {"1000", "bbbbb"}})},
    };
    params.database = std::string(k_database_path);
    params.user = "SYSDBA";
    params.password = "masterkey";
    params.fbclient = fake::k_library_path;
    params.blobs = true;
    params.dupScan = true;
    params.dupMinMb = 0.0;
    params.dupOffset = 3;
    params.dupLength = 5;
  }
  void TearDown() override {
    clear_cancellation();
    ScratchFolder::TearDown();
  }

  fake::State& state() { return m_library.state(); }

  std::expected<Report, std::string> run() {
    const std::string header_start =
        fbapi::build_stats_start(k_database_path, fbapi::k_stats_header_options).value();
    state().replies_for_start = [this, header_start](const std::string& start) {
      std::deque<std::string> replies;
      if (start == header_start) {
        replies.push_back(reply(header_text, true));
        return replies;
      }
      for (std::size_t i = 0; i < full_text.size(); ++i)
        replies.push_back(reply(full_text[i], i + 1 == full_text.size()));
      return replies;
    };
    state().statements = answer_by_text(statements);
    return run_analysis(params, recorder.sink());
  }

  // Requests cancellation at the first report with this message.
  void cancel_at(std::string message) {
    recorder.on_report = [message = std::move(message)](const SinkReport& report) {
      if (report.msg == message) request_cancellation();
    };
  }

  // Every handle the run got from the library (service, attachment,
  // transaction, statement, BLOB) was given back. The library itself is not
  // looked at: this test holds it loaded.
  void expect_all_released() {
    EXPECT_EQ(state().held(), 0);
    EXPECT_EQ(state().calls.service_attach, state().calls.service_detach);
    EXPECT_EQ(state().calls.attach, state().calls.detach);
    EXPECT_EQ(state().calls.start, state().calls.rollback);
    EXPECT_EQ(state().calls.allocate, state().calls.free);
  }

  std::string header_text;
  std::vector<std::string> full_text;
  std::map<std::string, fake::StatementScript> statements;
  Params params;
  testing::RecordingSink recorder;

 private:
  fake::FakeLibrary m_library;
};

TEST_F(ScriptedRun, ReportsEveryStepInOrderAndReleasesEverything) {
  // Counted in place of the connection text's path; too small for a census
  // progress report.
  params.census = true;
  params.hostFile = write_pages("copy.fdb", 1024, {1, 5, 5, 0});
  // A request made before the run starts is cleared by it.
  request_cancellation();
  const auto report = run();
  ASSERT_TRUE(report.has_value()) << report.error();

  EXPECT_EQ(
      recorder.reports,
      (std::vector<SinkReport>{
          {"init", std::nullopt, "Carregando fbclient.dll…"},
          {"header", std::nullopt, "Lendo cabeçalho…"},
          {"gstat", std::nullopt, "gstat -a -r via Services API (pode demorar em bases grandes)…"},
          {"gstat", std::nullopt, "gstat -a -r · 202 B recebidos"},
          {"gstat", std::nullopt, "gstat -a -r · 364 B recebidos"},
          {"gstat", std::nullopt, "gstat -a -r · 364 B recebidos"},
          {"blobs", 0.0, "3 colunas BLOB no schema"},
          {"blobs", 0.0, "BLOBs 1/2 · ANEXOS.ARQUIVO"},
          {"blobs", 50.0, "BLOBs 2/2 · ANEXOS.COPIA"},
          {"dup", 0.0, "Duplicação 1/2 · ANEXOS.ARQUIVO (2,9 KiB)"},
          {"dup", 50.0, "Duplicação 2/2 · ANEXOS.COPIA (2,0 KiB)"},
          {"done", 100.0, "Concluído"},
      }));
  EXPECT_EQ(
      state().prepared_sql,
      (std::vector<std::string>{std::string(testing::k_stored_names_sql), std::string(k_list_sql),
                                measure_sql("ANEXOS", "ARQUIVO"), measure_sql("ANEXOS", "COPIA"),
                                sample_sql("ANEXOS", "ARQUIVO"), sample_sql("ANEXOS", "COPIA")}));

  EXPECT_EQ(report->database, k_database_path);
  EXPECT_EQ(report->pageSize, 1024u);
  EXPECT_EQ(report->fileSize, 4096u);
  ASSERT_TRUE(report->census.has_value());
  EXPECT_EQ(report->census->totalPages, 4u);
  ASSERT_EQ(report->tables.size(), 2u);
  EXPECT_EQ(report->tables[0].blobPayload, 5000u);
  // The statistics count 9 BLOB pages: they, not the payload, are the BLOB bytes.
  EXPECT_EQ(report->tables[0].blobBytes, 9 * 1024u);
  EXPECT_EQ(report->tables[0].totalBytes, 2 * 1024u + 9 * 1024u);
  EXPECT_TRUE(report->blobsMeasured);
  ASSERT_EQ(report->blobs.size(), 2u);
  EXPECT_EQ(report->blobs[0].column, "ARQUIVO");
  ASSERT_TRUE(report->dup.has_value());
  ASSERT_EQ(report->dup->pairs.size(), 1u);
  const DupPair& pair = report->dup->pairs[0];
  EXPECT_EQ(pair.column, "ANEXOS.ARQUIVO");
  EXPECT_EQ(pair.alsoIn, "ANEXOS.COPIA");
  EXPECT_EQ(pair.matched, 3u);
  EXPECT_EQ(pair.total, 3u);
  EXPECT_EQ(pair.pct, 100.0);
  EXPECT_EQ(pair.redundantBytes, 3000u);

  EXPECT_EQ(state().calls.service_attach, 2);
  EXPECT_EQ(state().calls.attach, 1);
  EXPECT_EQ(state().service_name, "service_mgr");
  EXPECT_EQ(state().database, k_database_path);
  expect_all_released();
}

TEST_F(ScriptedRun, BlobWorkFollowsEitherSwitch) {
  const struct {
    bool blobs, dup_scan;
    int attachments;
    std::size_t columns;
    bool dup;
  } cases[] = {
      {false, false, 0, 0, false},
      {true, false, 1, 2, false},
      // The scan needs the measured columns, so they are measured and kept.
      {false, true, 1, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("blobs={} dupScan={}", c.blobs, c.dup_scan));
    state().calls = {};
    recorder.reports.clear();
    params.blobs = c.blobs;
    params.dupScan = c.dup_scan;
    const auto report = run();
    ASSERT_TRUE(report.has_value()) << report.error();
    EXPECT_EQ(state().calls.attach, c.attachments);
    EXPECT_EQ(report->blobsMeasured, c.attachments == 1);
    EXPECT_EQ(report->blobs.size(), c.columns);
    EXPECT_EQ(report->dup.has_value(), c.dup);
    if (c.dup) {
      EXPECT_EQ(report->dup->pairs.size(), 1u);
    }
    // The BLOB pages the statistics count stand, measured or not.
    EXPECT_EQ(report->tables.at(0).blobBytes, 9u * 1024);
    EXPECT_EQ(report->tables.at(0).blobPayload, c.columns == 0 ? 0u : 5000u);
    EXPECT_EQ(recorder.reports.back().stage, "done");
    expect_all_released();
  }
}

TEST_F(ScriptedRun, CancellationAtEachPointEndsTheRunAndReleasesEverything) {
  const struct {
    const char* what;
    std::string cancel_at;  // the message of the report that requests it
    bool census;
    int service_attachments, attachments;
    std::size_t statements;
  } cases[] = {
      {"during the header fetch", "Lendo cabeçalho…", false, 1, 0, 0},
      {"between the census and the full statistics",
       "Censo de páginas ignorado: arquivo não acessível localmente", true, 1, 0, 0},
      {"during the full statistics", "gstat -a -r · 202 B recebidos", false, 2, 0, 0},
      {"before the first BLOB column", "3 colunas BLOB no schema", false, 2, 1, 2},
      // The last measured column still runs; the scan's first poll sees it.
      {"before the first duplicate column", "BLOBs 2/2 · ANEXOS.COPIA", false, 2, 1, 4},
      {"before the second duplicate column", "Duplicação 1/2 · ANEXOS.ARQUIVO (2,9 KiB)", false, 2,
       1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    state().calls = {};
    state().prepared_sql.clear();
    recorder.reports.clear();
    params.census = c.census;
    cancel_at(c.cancel_at);
    const auto report = run();
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error(), "cancelado");
    ASSERT_FALSE(recorder.reports.empty());
    EXPECT_EQ(recorder.reports.back().msg, c.cancel_at) << "no report after the cancelling one";
    EXPECT_EQ(state().calls.service_attach, c.service_attachments);
    EXPECT_EQ(state().calls.attach, c.attachments);
    EXPECT_EQ(state().prepared_sql.size(), c.statements);
    expect_all_released();
  }
}

TEST_F(ScriptedRun, CancellationInsideADuplicateColumnStopsItsFetching) {
  // The request comes with the column's report; its first fetched row sees it.
  statements[sample_sql("ANEXOS", "ARQUIVO")] = sampled(std::vector<Row>(100, {"1000", "aaaaa"}));
  cancel_at("Duplicação 1/2 · ANEXOS.ARQUIVO (2,9 KiB)");
  const auto report = run();
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error(), "cancelado");
  EXPECT_EQ(recorder.reports.back().msg, "Duplicação 1/2 · ANEXOS.ARQUIVO (2,9 KiB)");
  // The names, listing and measuring statements fetched 3 + 4 + 2 + 2 times.
  EXPECT_EQ(state().calls.fetch, 11 + 1);
  expect_all_released();
}

// The pages the BLOB work reads stay in the cache of an engine that runs in
// this process, up to the header's buffers: more than any machine holds end
// the run before the first measuring statement. A server's cache is the
// server's own.
TEST_F(ScriptedRun, BlobWorkBeyondTheMemoryOfTheEmbeddedCacheEndsTheRun) {
  header_text += "\tPage buffers\t\t2000000000\n";
  const std::string data_pages = "Data pages: 2,";
  const auto at = full_text[0].find(data_pages);
  ASSERT_NE(at, std::string::npos);
  full_text[0].replace(at, data_pages.size(), "Data pages: 2000000000,");
  const struct {
    const char* what;
    std::string database;
    bool refused;
  } cases[] = {
      {"opened by the embedded engine", std::string(k_database_path), true},
      {"read through a server", "127.0.0.1:" + std::string(k_database_path), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    state().calls = {};
    state().prepared_sql.clear();
    recorder.reports.clear();
    params.database = c.database;
    const auto report = run();
    expect_all_released();
    if (!c.refused) {
      EXPECT_TRUE(report.has_value()) << report.error();
      continue;
    }
    ASSERT_FALSE(report.has_value());
    // 2,000,000,000 buffers of 1 KiB filled.
    EXPECT_TRUE(report.error().starts_with(
        std::string(k_database_path) +
        ": o cabeçalho indica Page buffers 2.000.000.000: as páginas que passariam pelo cache "
        "de páginas do motor embutido para medir as colunas BLOB e procurar duplicação entre "
        "elas ocupariam nele, além dos descritores dos buffers, cerca de 1907,35 GiB, e esta "
        "máquina tem "))
        << report.error();
    EXPECT_TRUE(report.error().ends_with(
        " de memória disponível; analise-a pelo servidor em que ela roda, sem medir as colunas "
        "BLOB nem procurar duplicação, ou uma cópia com menos buffers (gfix -buffers)"))
        << report.error();
    EXPECT_EQ(state().prepared_sql,
              (std::vector<std::string>{std::string(testing::k_stored_names_sql),
                                        std::string(k_list_sql)}));
    EXPECT_EQ(recorder.reports.back().msg, "3 colunas BLOB no schema");
  }
}

// Memory that runs out in the middle of a statement leaves the run as the
// exception its callers turn into their text, and unwinding gives back every
// handle the library gave out: the statement, the transaction and the
// attachment. The library itself stays loaded, as after any run that used
// it: the program keeps such a library resident until the process ends.
TEST_F(ScriptedRun, MemoryRunningOutInsideAStatementReleasesEverything) {
  // The names, listing and measuring statements fetch 11 times; the 13th
  // fetch is the second row of the first duplicate column.
  state().on_fetch = [](int fetch) {
    if (fetch == 13) throw std::bad_alloc();
  };
  EXPECT_THROW(run(), std::bad_alloc);
  EXPECT_EQ(recorder.reports.back().msg, "Duplicação 1/2 · ANEXOS.ARQUIVO (2,9 KiB)");
  EXPECT_EQ(state().calls.fetch, 13);
  EXPECT_EQ(state().calls.attach, 1);
  expect_all_released();
}

// Bytes this process has read through the system so far.
std::uint64_t bytes_read_by_this_process() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// Cancellation is requested once the header's service attachment is gone,
// before the census starts on a file of two blocks, so the first poll that
// can see the request is the census's own, after its first full block.
TEST_F(ScriptedRun, CancellationDuringTheCensusStopsAfterAFullBlock) {
  constexpr std::size_t k_block = 8192 * 1024;  // pages per block × the header's page size
  const std::string file = write_pages("db.fdb", k_block, {5, 5});
  state().on_service_detach = [] { request_cancellation(); };
  params.census = true;
  params.hostFile = file;
  const std::uint64_t read_before = bytes_read_by_this_process();
  const auto report = run();
  const std::uint64_t read = bytes_read_by_this_process() - read_before;

  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error(), "cancelado");
  EXPECT_GE(read, k_block);
  EXPECT_LT(read, 2 * k_block) << "the census read past its first block";
  EXPECT_EQ(recorder.reports.back().stage, "header");
  EXPECT_EQ(state().calls.service_attach, 1);
  expect_all_released();
}

TEST_F(ScriptedRun, HeaderWithoutAPageSizeFailsAfterTheServiceIsDetached) {
  const struct {
    const char* what;
    std::string header;
  } cases[] = {
      {"no page size", "Database header page information:\n\tFlags\t\t\t0\n"},
      {"page size 0", "Database header page information:\n\tPage size\t\t0\n"},
      {"page size not a number", "Database header page information:\n\tPage size\t\t4k\n"},
      {"no text at all", ""},
  };
  params.census = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    state().calls = {};
    recorder.reports.clear();
    header_text = c.header;
    const auto report = run();
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error(), "não consegui ler o page size do cabeçalho");
    EXPECT_EQ(recorder.reports.back().stage, "header");
    EXPECT_EQ(state().calls.service_attach, 1);
    EXPECT_EQ(state().calls.service_detach, 1);
    expect_all_released();
  }
}

TEST_F(ScriptedRun, FailureInTheBlobWorkRollsBackAndDetachesWithItsText) {
  const struct {
    std::string sql;
    const char* entry_point;
    int after_calls;
    const char* error;
    std::string last_report;
  } cases[] = {
      {std::string(k_list_sql), "isc_dsql_prepare", 0, "prepare: no permission",
       "gstat -a -r · 364 B recebidos"},
      {measure_sql("ANEXOS", "COPIA"), "isc_dsql_execute", 0, "execute: no permission",
       "BLOBs 2/2 · ANEXOS.COPIA"},
      {sample_sql("ANEXOS", "COPIA"), "isc_dsql_fetch", 1, "fetch: no permission",
       "Duplicação 2/2 · ANEXOS.COPIA (2,0 KiB)"},
  };
  const auto kept = statements;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    state().calls = {};
    recorder.reports.clear();
    statements = kept;
    statements[c.sql] = failing_statement(c.entry_point, "no permission", c.after_calls);
    const auto report = run();
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error(), c.error);
    EXPECT_EQ(recorder.reports.back().msg, c.last_report);
    EXPECT_EQ(state().calls.attach, 1);
    EXPECT_EQ(state().calls.rollback, 1);
    EXPECT_EQ(state().calls.detach, 1);
    expect_all_released();
  }
}

// A column left out while the connection still answers leaves a finding that
// names it, its step and the engine's reason, ahead of the advice; the BLOB
// efficiency, which would rest on a partial content, is not given then.
TEST_F(ScriptedRun, SkippedColumnIsNamedInTheFindings) {
  const struct {
    const char* what;
    std::string sql;  // the statement that fails; none when empty
    const char* entry_point;
    int after_calls;
    std::vector<std::string> skipped;
    bool efficiency;
  } cases[] = {
      {"nothing skipped", "", "", 0, {}, true},
      {"measuring, at prepare",
       measure_sql("ANEXOS", "COPIA"),
       "isc_dsql_prepare",
       0,
       {"Coluna ANEXOS.COPIA não medida (BLOBs): prepare: Malformed string"},
       false},
      {"measuring, at execute",
       measure_sql("ANEXOS", "ARQUIVO"),
       "isc_dsql_execute",
       0,
       {"Coluna ANEXOS.ARQUIVO não medida (BLOBs): execute: Malformed string"},
       false},
      // The measurement is whole: its efficiency still stands.
      {"duplicate scan, at the second fetch",
       sample_sql("ANEXOS", "COPIA"),
       "isc_dsql_fetch",
       1,
       {"Coluna ANEXOS.COPIA não medida (duplicação): fetch: Malformed string"},
       true},
  };
  // 8 BLOB pages of 1 KiB hold the 5000 bytes measured: an efficiency of 61 %.
  params.census = true;
  params.hostFile = write_pages("copy.fdb", 1024, {1, 5, 5, 8, 8, 8, 8, 8, 8, 8, 8});
  statements[std::string(fbapi::k_probe_sql)] = two_texts("1", "1");
  const auto kept = statements;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    statements = kept;
    if (!c.sql.empty())
      statements[c.sql] = failing_statement(c.entry_point, "Malformed string", c.after_calls);
    const auto report = run();
    ASSERT_TRUE(report.has_value()) << report.error();
    const auto& findings = report->findings;
    ASSERT_GE(findings.size(), c.skipped.size());
    EXPECT_EQ(std::vector<std::string>(findings.begin(), findings.begin() + c.skipped.size()),
              c.skipped);
    EXPECT_EQ(std::ranges::count_if(findings,
                                    [](const std::string& f) { return f.starts_with("Coluna "); }),
              static_cast<std::ptrdiff_t>(c.skipped.size()));
    const bool efficiency = std::ranges::any_of(findings, [](const std::string& f) {
      return f.starts_with("Eficiência de armazenamento de blob em 61%");
    });
    EXPECT_EQ(efficiency, c.efficiency);
    expect_all_released();
  }
}

TEST(DupMinBytes, MebibytesTruncatedAndSaturated) {
  const struct {
    std::optional<double> mb;
    std::uint64_t bytes;
  } cases[] = {
      {std::nullopt, 67108864},
      {-1.0, 0},
      {-0.0, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {0.0, 0},
      {0.5, 524288},
      {1.0 / 1048576.0 * 1.5, 1},
      {1e300, std::numeric_limits<std::uint64_t>::max()},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<std::uint64_t>::max()},
      // 2^44 MiB is 2^64 bytes, the first product that saturates.
      {17592186044416.0, std::numeric_limits<std::uint64_t>::max()},
      {17592186044415.0, 18446744073708503040ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mb ? fmt::format("{}", *c.mb) : "absent");
    EXPECT_EQ(dup_min_bytes(c.mb), c.bytes);
  }
}

}  // namespace
}  // namespace kestrune::analysis
