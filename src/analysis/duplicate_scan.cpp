#include "analysis/duplicate_scan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/cancel.hpp"
#include "analysis/decimal_text.hpp"
#include "analysis/dup_sample_sql.hpp"
#include "analysis/number_text.hpp"
#include "analysis/siphash.hpp"
#include "fbapi/blob_slice.hpp"
#include "fbapi/database.hpp"
#include "fbapi/fb_client.hpp"
#include "fbapi/query.hpp"

namespace kestrune::analysis {
namespace {

constexpr double k_min_pct = 5.0;

// One sampled value: 16 bytes, the whole cost of a value in memory.
struct SampledValue {
  std::uint64_t fingerprint = 0;
  std::uint64_t length = 0;  // the octet length that went into the fingerprint
};

// Every sampled value of one column, sorted by fingerprint once the column is
// read: values with the same fingerprint stand side by side, their number is
// the fingerprint's occurrences. A sequence of values rather than a hash map
// of counts: a map node costs several times the 16 bytes of a value, and the
// sorted runs of two columns are matched in one pass over both. A deque
// rather than a vector: it grows in small blocks as the rows arrive, so a
// column never holds more than its values, never asks for a block sized by
// the measured count (an upper bound only: values that end before the slice
// are not kept), and never needs its old and new copies at once to grow.
struct ColumnSample {
  std::deque<SampledValue> values;
};

bool by_fingerprint(const SampledValue& a, const SampledValue& b) {
  return a.fingerprint < b.fingerprint || (a.fingerprint == b.fingerprint && a.length < b.length);
}

std::string label(const BlobColumn& column) {
  return fmt::format("{}.{}", column.table, column.column);
}

// The BLOB calls when they are the road for this connection. The substring
// statement leaves a temporary BLOB per row in the engine until it ends;
// opening each value itself leaves nothing behind. Through a server each
// BLOB call is a round trip of its own, so there the statement, whose rows
// come in batches, stays. So does a slice the statement refuses (a start
// below 1 or past the 32-bit range, a length of 0 or beyond the longest
// VARCHAR), so that its column fails as it does with the statement.
std::optional<fbapi::BlobCalls> blob_road(const fbapi::DbConnection& connection,
                                          const DupScanLimits& limits) {
  constexpr std::uint32_t k_max_start = 0x7FFFFFFF;
  constexpr std::uint32_t k_max_varchar = 32765;
  if (connection.through_server() || limits.slice_start < 1 || limits.slice_start > k_max_start ||
      limits.slice_length < 1 || limits.slice_length > k_max_varchar)
    return std::nullopt;
  return connection.client().blob_calls();
}

void append_le64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Reads one chosen column. Cancellation is looked at on every fetched row,
// counted or not, so a column of many short values stops as soon as asked.
std::expected<ColumnSample, std::string> sample_column(fbapi::DbConnection& connection,
                                                       const BlobColumn& column,
                                                       const DupScanLimits& limits) {
  ColumnSample sample;
  std::string fingerprint_input;
  bool cancelled = false;
  std::optional<std::string> read_failure;
  const auto calls = blob_road(connection, limits);
  const std::string sql =
      calls ? blob_id_sample_sql(column)
            : substring_sample_sql(column, limits.slice_start, limits.slice_length);
  auto ran = fbapi::run_query(connection, sql, [&](fbapi::QueryRow&& row) {
    if (cancellation_pending()) {
      cancelled = true;
      return false;
    }
    if (row.size() < 2 || !row[0] || !row[1]) return true;
    const std::optional<std::uint64_t> stored_length = read_u64(fbapi::column_text(row[0]));
    if (calls) {
      auto slice = fbapi::read_blob_slice(
          connection, *calls, *row[1], {.start = limits.slice_start, .length = limits.slice_length},
          stored_length);
      if (!slice) {
        read_failure = std::move(slice.error());
        return false;
      }
      row[1] = std::move(*slice);
    }
    if (row[1]->empty()) return true;
    const std::string& slice = *row[1];
    const std::uint64_t length = stored_length.value_or(0);
    fingerprint_input.clear();
    append_le64(fingerprint_input, length);
    append_le64(fingerprint_input, slice.size());
    fingerprint_input += slice;
    sample.values.push_back({siphash13_zero_key(fingerprint_input), length});
    return true;
  });
  if (!ran) return std::unexpected(std::move(ran.error()));
  if (cancelled) return std::unexpected(std::string("cancelado"));
  if (read_failure) return std::unexpected(std::move(*read_failure));
  std::ranges::sort(sample.values, by_fingerprint);
  return sample;
}

struct Overlap {
  std::uint64_t matched = 0;
  std::uint64_t bytes = 0;
};

// Walks both sorted columns once. A fingerprint's length is the one of its
// first value in sorted order.
Overlap overlap(const ColumnSample& counted, const ColumnSample& other) {
  Overlap result;
  const auto& values = counted.values;
  auto in_other = other.values.begin();
  for (auto run = values.begin(); run != values.end();) {
    const std::uint64_t fingerprint = run->fingerprint;
    auto run_end = run;
    while (run_end != values.end() && run_end->fingerprint == fingerprint) ++run_end;
    while (in_other != other.values.end() && in_other->fingerprint < fingerprint) ++in_other;
    if (in_other != other.values.end() && in_other->fingerprint == fingerprint) {
      const auto occurrences = static_cast<std::uint64_t>(run_end - run);
      result.matched += occurrences;
      result.bytes += occurrences * run->length;
    }
    run = run_end;
  }
  return result;
}

}  // namespace

std::expected<DupReport, std::string> scan_duplicates(fbapi::DbConnection& connection,
                                                      const std::vector<BlobColumn>& measured,
                                                      const DupScanLimits& limits,
                                                      const ProgressSink& sink,
                                                      std::vector<SkippedColumn>& skipped) {
  std::vector<const BlobColumn*> chosen;
  for (const auto& column : measured) {
    if (chosen.size() >= limits.columns) break;
    if (column.bytes >= limits.min_bytes) chosen.push_back(&column);
  }
  const std::size_t k = chosen.size();
  if (k < 2) return DupReport{};

  std::vector<ColumnSample> samples;
  samples.reserve(k);
  for (std::size_t i = 0; i < k; ++i) {
    if (cancellation_pending()) return std::unexpected(std::string("cancelado"));
    const double pct = static_cast<double>(i) * 100.0 / static_cast<double>(k);
    sink("dup", pct,
         fmt::format("Duplicação {}/{} · {} ({})", i + 1, k, label(*chosen[i]),
                     format_bytes(chosen[i]->bytes)));
    auto sample = sample_column(connection, *chosen[i], limits);
    if (!sample && (cancellation_pending() || !fbapi::connection_answers(connection)))
      return std::unexpected(std::move(sample.error()));
    if (!sample) {
      // Left out: an empty sample is never counted and matches nothing.
      sink("dup", pct,
           fmt::format("Duplicação {}/{} · {} ignorada: {}", i + 1, k, label(*chosen[i]),
                       sample.error()));
      skipped.push_back({chosen[i]->table, chosen[i]->column, SkippedStep::duplicates,
                         std::move(sample.error())});
      samples.emplace_back();
      continue;
    }
    samples.push_back(std::move(*sample));
  }

  // One pair per unordered pair of columns: the direction with the higher
  // share wins, the earlier (larger) column's direction on a tie.
  std::map<std::uint64_t, DupPair> pairs;
  for (std::size_t a = 0; a < k; ++a) {
    if (samples[a].values.empty()) continue;
    for (std::size_t b = 0; b < k; ++b) {
      if (b == a) continue;
      const Overlap found = overlap(samples[a], samples[b]);
      if (found.matched == 0) continue;
      const std::uint64_t rows = samples[a].values.size();
      const double pct = static_cast<double>(found.matched) * 100.0 / static_cast<double>(rows);
      if (pct < k_min_pct) continue;
      const std::uint64_t key = std::min(a, b) * k + std::max(a, b);
      const auto held = pairs.find(key);
      if (held != pairs.end() && held->second.pct >= pct) continue;
      pairs.insert_or_assign(key, DupPair{.column = label(*chosen[a]),
                                          .alsoIn = label(*chosen[b]),
                                          .matched = found.matched,
                                          .total = rows,
                                          .pct = pct,
                                          .redundantBytes = found.bytes});
    }
  }

  DupReport report;
  report.pairs.reserve(pairs.size());
  for (auto& [key, pair] : pairs) report.pairs.push_back(std::move(pair));
  std::ranges::stable_sort(report.pairs, std::ranges::greater{}, &DupPair::redundantBytes);
  return report;
}

}  // namespace kestrune::analysis
