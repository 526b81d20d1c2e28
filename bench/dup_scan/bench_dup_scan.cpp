// The duplicate scan's own memory and time per sampled value, without a
// server: the stand-in client library answers every statement with the same
// scripted rows, so the two columns scanned hold the same N values, each one
// sampled, and the pair is found with every value matched. The program's
// heap is counted through a replaced global operator new; the figure is the
// peak during the scan above the level before it, per sampled value (target:
// about 16 bytes), next to the scan's time per sampled value.
//
//   bench_dup_scan [rows ...]   (default 100000 300000 1000000)

#include <fmt/format.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "analysis/duplicate_scan.hpp"
#include "fake_fbclient.hpp"
#include "fbapi/database.hpp"
#include "fbapi/fb_client.hpp"
#include "platform/shared_library.hpp"

namespace {

std::atomic<std::size_t> held_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void* counted_new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = held_bytes += malloc_usable_size(p);
  for (std::size_t peak = peak_bytes; now > peak && !peak_bytes.compare_exchange_weak(peak, now);) {
  }
  return p;
}

void counted_delete(void* p) noexcept {
  if (p == nullptr) return;
  held_bytes -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return counted_new(size); }
void* operator new[](std::size_t size) { return counted_new(size); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_delete(p); }

namespace {

using namespace kestrune;

int fail(const std::string& text) {
  fmt::print(stderr, "bench_dup_scan: {}\n", text);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::stoull(argv[i]));
  if (counts.empty()) counts = {100000, 300000, 1000000};

  auto library = platform::SharedLibrary::open(KESTRUNE_FAKE_FBCLIENT);
  if (!library) return fail(library.error());
  auto state_fn = library->symbol("kestrune_fake_state");
  if (!state_fn) return fail(state_fn.error());
  fake::State& state = *reinterpret_cast<fake::State* (*)()>(*state_fn)();
  auto client = fbapi::load_fbclient(std::vector<std::string>{KESTRUNE_FAKE_FBCLIENT});
  if (!client) return fail(client.error());

  // Slices of 15 bytes: the scripted rows stay small, and the scan does not
  // care how long a slice is.
  const analysis::DupScanLimits limits{.columns = 6, .min_bytes = 0, .slice_length = 15};
  const analysis::ProgressSink quiet = [](std::string_view, std::optional<double>, std::string) {};
  fmt::print("{:>9} {:>9} {:>12} {:>12} {:>10} {:>12}\n", "rows", "sampled", "peak above",
             "bytes/value", "time", "ns/value");
  for (const std::size_t rows : counts) {
    state.reset();
    state.columns = {{449, 24}, {449, 15}};
    for (std::size_t i = 0; i < rows; ++i)
      state.rows.push_back({std::to_string(300 + i % 40), fmt::format("{:015}", i)});
    auto connection = fbapi::attach_database(*client, fbapi::split_database_path("db"), "u", "p");
    if (!connection) return fail(connection.error());
    const std::vector<analysis::BlobColumn> measured = {
        {.table = "T", .column = "A", .count = rows, .bytes = 2000, .avg = 0},
        {.table = "T", .column = "B", .count = rows, .bytes = 1000, .avg = 0}};

    const std::size_t before = held_bytes;
    peak_bytes = before;
    const auto start = std::chrono::steady_clock::now();
    std::vector<analysis::SkippedColumn> skipped;
    auto report = analysis::scan_duplicates(*connection, measured, limits, quiet, skipped);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (!report) return fail(report.error());
    if (report->pairs.size() != 1 || report->pairs[0].matched != rows)
      return fail(fmt::format("expected one pair with {} values matched", rows));

    const std::size_t sampled = 2 * rows;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    fmt::print("{:>9} {:>9} {:>9.1f} MiB {:>12.1f} {:>8.3f} s {:>12.1f}\n", rows, sampled,
               static_cast<double>(peak_bytes - before) / 1048576.0,
               static_cast<double>(peak_bytes - before) / static_cast<double>(sampled), seconds,
               seconds * 1e9 / static_cast<double>(sampled));
  }
  return 0;
}
