/*
 * Runs one whole analysis in a fixed order: load the client library, fetch and parse the header
 * statistics, size and optionally census the local files, fetch and parse the full table and index
 * statistics, optionally measure BLOB columns and scan them for duplicates, then build the
 * findings. The header must come first, because its page size feeds the census, the statistics
 * parse and the BLOB work. Each step's failure ends the run with that step's text. Cancellation is
 * cleared at the start and checked between the local file step and the full statistics fetch.
 */
#include "analysis/run_analysis.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "analysis/blob_columns.hpp"
#include "analysis/cancel.hpp"
#include "analysis/database_files.hpp"
#include "analysis/duplicate_scan.hpp"
#include "analysis/engine_page_cache.hpp"
#include "analysis/findings.hpp"
#include "analysis/gstat.hpp"
#include "analysis/header_stats.hpp"
#include "analysis/local_file.hpp"
#include "analysis/stats_watch.hpp"
#include "analysis/stored_names.hpp"
#include "fbapi/candidates.hpp"
#include "fbapi/connection_text.hpp"
#include "fbapi/database.hpp"
#include "fbapi/fb_client.hpp"
#include "fbapi/service.hpp"
#include "platform/available_memory.hpp"
#include "unicode/utf8_text.hpp"

namespace kestrune::analysis {
namespace {

using Failure = std::unexpected<std::string>;

// One services-manager attachment for one statistics fetch, ended before the
// fetch's result is looked at.
template <typename Fetch>
std::expected<std::string, std::string> fetch_statistics(const fbapi::FbClient& client,
                                                         const fbapi::ConnectionText& where,
                                                         const Params& params, Fetch fetch) {
  auto service = fbapi::attach_service(client, where, params.user, params.password);
  if (!service) return Failure(std::move(service.error()));
  auto text = fetch(*service);
  // The service is ended even when the fetch failed, because the result is returned only after
  // end().
  service->end();
  return text;
}

// What measure_and_scan hands back: the measured columns, the duplicate report when one was asked
// for, and the columns either step skipped, gathered in one list.
struct BlobWork {
  std::vector<BlobColumn> columns;
  std::optional<DupReport> dup;
  std::vector<SkippedColumn> skipped;
};

DupScanLimits dup_limits(const Params& params) {
  // Defaults when the user gives none: 6 columns, a 64 MiB minimum through dup_min_bytes, and a
  // slice that starts at 200 with length 24.
  return {.columns = params.dupTop.value_or(6),
          .min_bytes = dup_min_bytes(params.dupMinMb),
          .slice_start = params.dupOffset.value_or(200),
          .slice_length = params.dupLength.value_or(24)};
}

// The page cache of the engine that opens a local database in this process,
// as big as the header's buffers make it.
struct EmbeddedCache {
  std::string path;
  // Zero when the header gives no Page buffers value.
  std::uint64_t page_buffers = 0;
};

// The pages that the BLOB work reads stay in the embedded engine's cache
// until it detaches; by now the cache's descriptors are built and held.
// Memory the system will not state is not checked.
std::expected<void, std::string> check_blob_work_cache(const EmbeddedCache& cache,
                                                       const std::vector<BlobColumnRef>& listed,
                                                       const std::vector<TableStats>& tables,
                                                       std::uint64_t page_size, bool dup_scan) {
  const auto memory = platform::available_memory();
  // When the system gives no memory figure, the check passes and the BLOB work goes ahead.
  if (!memory) return {};
  return check_cache_filled_by_blob_work(cache.path, cache.page_buffers, page_size,
                                         pages_read_by_blob_work(listed, tables, dup_scan),
                                         dup_scan, *memory);
}

// The attachment and its transaction live exactly as long as this call.
std::expected<BlobWork, std::string> measure_and_scan(const fbapi::FbClient& client,
                                                      const fbapi::ConnectionText& where,
                                                      const Params& params,
                                                      const std::optional<EmbeddedCache>& embedded,
                                                      Report& report, const ProgressSink& sink) {
  auto connection = fbapi::attach_database(client, where, params.user, params.password);
  if (!connection) return Failure(std::move(connection.error()));

  // Before the BLOB columns, which are listed by these names.
  auto named = take_stored_names(*connection, report.tables, report.indexes);
  if (!named) return Failure(std::move(named.error()));

  BlobWork work;
  auto listed = list_blob_columns(*connection);
  if (!listed) return Failure(std::move(listed.error()));
  sink("blobs", 0.0, fmt::format("{} colunas BLOB no schema", listed->size()));
  // Only a local database, which the engine runs in this process, gets the cache check, and the
  // check runs before any BLOB is read.
  if (embedded) {
    auto fits = check_blob_work_cache(*embedded, *listed, report.tables, report.pageSize,
                                      params.dupScan);
    if (!fits) return Failure(std::move(fits.error()));
  }
  auto measured =
      measure_blobs(*connection, *listed, report.tables, report.pageSize, sink, work.skipped);
  if (!measured) return Failure(std::move(measured.error()));
  work.columns = std::move(*measured);

  // The duplicate scan reads the measured columns, so it must follow measure_blobs.
  if (params.dupScan) {
    auto dup = scan_duplicates(*connection, work.columns, dup_limits(params), sink, work.skipped);
    if (!dup) return Failure(std::move(dup.error()));
    work.dup = std::move(*dup);
  }
  // Both steps share this one attachment; it is ended only on the path where both succeeded.
  connection->end();
  return work;
}

// Uses the steady clock, so changes to the wall clock do not alter the figure; fractions of a
// millisecond are dropped.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

std::uint64_t dup_min_bytes(std::optional<double> min_mb) {
  // No value means 64 MiB, which is 67108864 bytes.
  if (!min_mb) return 64ull << 20;
  const double bytes = *min_mb * 1048576.0;
  // NaN, zero and negative sizes all give 0; for example -1.5 gives 0.
  if (std::isnan(bytes) || bytes <= 0.0) return 0;
  // Values of 2^64 and above would overflow the cast, so they clamp to the largest uint64. Below
  // that the cast truncates: 1.5 gives 1572864.
  if (bytes >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bytes);
}

std::expected<Report, std::string> run_analysis(Params params, const ProgressSink& sink) {
  // Cleared first, so that a cancellation still pending from before does not stop this run.
  clear_cancellation();
  const auto start = std::chrono::steady_clock::now();

  Report report;
  // Input made only of blanks becomes empty and is refused. The trimmed text is what the report
  // shows and what gets split.
  report.database = std::string(unicode::trim_unicode_space(params.database));
  if (report.database.empty()) return Failure("informe o caminho da base");
  // Split once; every step that needs the server or the path takes it from here.
  const fbapi::ConnectionText where = fbapi::split_database_path(report.database);
  const std::string stats_path = fbapi::statistics_path(where);

  sink("init", std::nullopt, "Carregando fbclient.dll…");
  // A local database is opened by the engine inside this process, which must
  // not be left waiting on it for ever. Its files, listed here, are the ones
  // the census reads.
  std::vector<std::string> checked_files;
  if (!where.host) {
    auto checked = check_embedded_database(std::string(where.path));
    if (!checked) return Failure(std::move(checked.error()));
    checked_files = std::move(*checked);
  }
  // Declared before every other resource so that it is released last.
  auto client = fbapi::load_fbclient(fbapi::fbclient_load_order(params.fbclient));
  if (!client) return Failure(std::move(client.error()));

  sink("header", std::nullopt, "Lendo cabeçalho…");
  auto header_text = fetch_statistics(*client, where, params, [&](fbapi::ServiceAttachment& s) {
    return fbapi::run_db_stats_header(s, stats_path, until_cancelled());
  });
  if (!header_text) return Failure(std::move(header_text.error()));
  report.header = parse_header(*header_text);
  const auto page_size = header_value(report.header, "Page size");
  // A missing or zero page size stops the run here, since the census, the statistics parse and the
  // BLOB work all take it.
  if (!page_size || *page_size == 0) return Failure("não consegui ler o page size do cabeçalho");
  report.pageSize = *page_size;

  // A host file given by the user replaces the embedded check's list. A remote database with no
  // host file gives an empty list, which leads to no size and no census.
  auto local_files = local_database_files(params.hostFile, std::move(checked_files));
  if (!local_files) return Failure(std::move(local_files.error()));
  auto local = run_local_file_step(*local_files, params.census, report.pageSize, sink);
  if (!local) return Failure(std::move(local.error()));
  report.fileSize = local->fileSize;
  report.census = std::move(local->census);

  // This is the one cancellation check between steps. It sits before the full statistics fetch,
  // which can take long on big databases.
  if (cancellation_pending()) return Failure("cancelado");

  sink("gstat", std::nullopt, "gstat -a -r via Services API (pode demorar em bases grandes)…");
  auto full_text = fetch_statistics(*client, where, params, [&](fbapi::ServiceAttachment& s) {
    return fbapi::run_db_stats_full(s, stats_path, reporting_until_cancelled(sink));
  });
  if (!full_text) return Failure(std::move(full_text.error()));
  auto stats = parse_gstat(*full_text, report.pageSize);
  report.tables = std::move(stats.tables);
  report.indexes = std::move(stats.indexes);

  // The duplicate scan needs measured BLOB columns, so asking for it alone also measures them.
  report.blobsMeasured = params.blobs || params.dupScan;
  std::vector<SkippedColumn> skipped;
  if (report.blobsMeasured) {
    std::optional<EmbeddedCache> embedded;
    // Remote databases get no cache check; for a local one, a missing Page buffers value is taken
    // as 0.
    if (!where.host)
      embedded = EmbeddedCache{std::string(where.path),
                               header_value(report.header, "Page buffers").value_or(0)};
    auto work = measure_and_scan(*client, where, params, embedded, report, sink);
    if (!work) return Failure(std::move(work.error()));
    report.blobs = std::move(work->columns);
    report.dup = std::move(work->dup);
    skipped = std::move(work->skipped);
  }

  // Findings are built last, from the finished report plus the skipped columns, which the report
  // itself does not hold.
  report.findings = build_findings(report, skipped);
  sink("done", 100.0, "Concluído");
  // Elapsed time is taken after the findings and the done message, so it covers the whole run.
  report.elapsedMs = elapsed_ms(start);
  return report;
}

}  // namespace kestrune::analysis
