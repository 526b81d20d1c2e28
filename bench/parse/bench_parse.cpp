// Throughput of parse_gstat on a large statistics text in the Firebird 3.0
// form: tens of thousands of tables and indexes, about 50 MB. With a file
// argument it parses that text instead of a generated one.
//
//   bench_parse [statistics-file] [runs]

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/gstat.hpp"
#include "analysis/text_lines.hpp"

namespace {

using kestrune::analysis::for_each_line;
using kestrune::analysis::parse_gstat;

// The counts of tables and indexes written are kept so main can check that parse_gstat found the
// same number in generated text.
struct Generated {
  std::string text;
  std::size_t tables = 0;
  std::size_t indexes = 0;
};

// Deterministic figures, so runs compare.
struct Lcg {
  // A 64-bit linear congruential generator with a fixed seed. next keeps the upper bits, whose
  // period is longer than the low ones, and returns a value below `bound`, which must not be zero;
  // every call site passes a constant or a figure with 1 added.
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
  std::uint64_t next(std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  }
};

// Table sections pass four spaces and their bands start with one tab. Index sections pass a tab,
// and their bands get four spaces after the tab, so both indentations are exercised.
void append_fill_distribution(std::string& out, const char* indent, Lcg& rng) {
  out += fmt::format("{}Fill distribution:\n", indent);
  for (const char* band : {" 0 - 19%", "20 - 39%", "40 - 59%", "60 - 79%", "80 - 99%"}) {
    out += fmt::format("\t{}{} = {}\n", indent[0] == '\t' ? "    " : "", band, rng.next(500));
  }
}

// Whole table sections are appended until the text reaches the target, so it overshoots by part of
// one section plus the closing line; the extra reserved bytes cover that when it fits.
Generated generate(std::size_t target_bytes) {
  Generated g;
  Lcg rng;
  g.text.reserve(target_bytes + 4096);
  g.text +=
      "\nDatabase \"/dados/grande.fdb\"\nGstat execution time Mon Dec 14 15:05:38 2026\n\n"
      "Database header page information:\n\tPage size\t\t8192\n\n"
      "Analyzing database pages ...\n";
  while (g.text.size() < target_bytes) {
    const std::uint64_t records = rng.next(5'000'000);
    // One data page per 80 records, plus one so no table has zero pages: 4,000,000 records give
    // 50,001 pages.
    const std::uint64_t data_pages = records / 80 + 1;
    // The relation id in parentheses is 128 plus the table's position, so ids are unique and rise
    // with the names.
    g.text += fmt::format("TABELA_{:06} ({})\n", g.tables, 128 + g.tables);
    g.text += fmt::format("    Primary pointer page: {}, Index root page: {}\n", rng.next(1u << 30),
                          rng.next(1u << 30));
    g.text += "    Total formats: 1, used formats: 1\n";
    g.text += fmt::format("    Average record length: {}.{:02}, total records: {}\n", rng.next(400),
                          rng.next(100), records);
    g.text +=
        fmt::format("    Average version length: {}.{:02}, total versions: {}, max versions: {}\n",
                    rng.next(100), rng.next(100), rng.next(records / 10 + 1), rng.next(5));
    g.text += "    Average fragment length: 0.00, total fragments: 0, max fragments: 0\n";
    g.text += fmt::format("    Average unpacked length: {}.00, compression ratio: 1.{:02}\n",
                          rng.next(900), rng.next(100));
    g.text += fmt::format("    Pointer pages: {}, data page slots: {}\n", data_pages / 1000 + 1,
                          data_pages);
    g.text += fmt::format("    Data pages: {}, average fill: {}%\n", data_pages, rng.next(100));
    g.text +=
        fmt::format("    Primary pages: {}, secondary pages: 0, swept pages: 0\n", data_pages);
    g.text += fmt::format("    Empty pages: 0, full pages: {}\n", data_pages / 2);
    // Roughly one table in four gets a Blobs block, so sections with and without it are both
    // parsed.
    if (rng.next(4) == 0) {
      const std::uint64_t blobs = rng.next(100'000);
      g.text += fmt::format("    Blobs: {}, total length: {}, blob pages: {}\n", blobs,
                            blobs * rng.next(20'000), blobs / 3);
      g.text += fmt::format("        Level 0: {}, Level 1: {}, Level 2: 0\n", blobs / 2, blobs / 2);
    }
    append_fill_distribution(g.text, "    ", rng);
    g.text += '\n';
    // From zero to three indexes per table; each index's position doubles as its id in the header
    // line.
    const std::uint64_t index_count = rng.next(4);
    for (std::uint64_t i = 0; i < index_count; ++i) {
      const std::uint64_t leaf = records / 300 + 1;
      // Duplicates range from 0 up to the record count, and the maximum duplicate figure is a
      // seventh of that.
      const std::uint64_t dup = rng.next(records + 1);
      g.text += fmt::format("    Index IDX_TABELA_{:06}_{} ({})\n", g.tables, i, i);
      g.text += fmt::format("\tRoot page: {}, depth: {}, leaf buckets: {}, nodes: {}\n",
                            rng.next(1u << 30), 1 + rng.next(4), leaf, records);
      g.text += fmt::format("\tAverage node length: {}.{:02}, total dup: {}, max dup: {}\n",
                            rng.next(20), rng.next(100), dup, dup / 7);
      g.text += fmt::format("\tAverage key length: {}.{:02}, compression ratio: 1.{:02}\n",
                            rng.next(20), rng.next(100), rng.next(100));
      g.text += "\tAverage prefix length: 7.99, average data length: 0.01\n";
      g.text +=
          fmt::format("\tClustering factor: {}, ratio: 0.{:02}\n", rng.next(100000), rng.next(100));
      append_fill_distribution(g.text, "\t", rng);
      g.text += '\n';
      ++g.indexes;
    }
    ++g.tables;
  }
  g.text += "Gstat completion time Mon Dec 14 15:05:39 2026\n";
  return g;
}

// `runs` must be at least 1. The middle element after sorting is the median for odd counts; for 7
// runs it is index 3, and for even counts the upper of the two middle values.
template <typename Work>
double median_seconds(int runs, Work&& work) {
  std::vector<double> seconds;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::ranges::sort(seconds);
  return seconds[seconds.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  Generated input;
  if (argc > 1) {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      fmt::print(stderr, "{}: não consegui abrir\n", argv[1]);
      return 1;
    }
    std::ostringstream content;
    content << in.rdbuf();
    input.text = content.str();
  } else {
    input = generate(50'000'000);
  }
  // atoi gives 0 for text that is not a number, and the max raises that to 1, so median_seconds
  // never indexes an empty vector.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  const double mb = static_cast<double>(input.text.size()) / 1e6;

  // Reference: only finding the lines, which every parser of this text must do.
  std::size_t line_bytes = 0;
  const double split = median_seconds(runs, [&] {
    // Reset on each run so the figure reflects a single pass over the text.
    line_bytes = 0;
    for_each_line(input.text, [&](std::string_view line) { line_bytes += line.size(); });
  });

  std::size_t tables = 0;
  std::size_t indexes = 0;
  const double parse = median_seconds(runs, [&] {
    // 8192 matches the page size written in the generated header.
    const auto stats = parse_gstat(input.text, 8192);
    tables = stats.tables.size();
    indexes = stats.indexes.size();
  });

  // Only generated text has known counts, so a file given on the command line skips this check.
  if (argc <= 1 && (tables != input.tables || indexes != input.indexes)) {
    fmt::print(stderr, "parsed {} tables and {} indexes, generated {} and {}\n", tables, indexes,
               input.tables, input.indexes);
    return 1;
  }
  fmt::print("text: {:.1f} MB, {} tables, {} indexes, {} runs (median)\n", mb, tables, indexes,
             runs);
  fmt::print("line split only: {:.4f} s ({:.0f} MB/s)\n", split, mb / split);
  fmt::print("parse_gstat:     {:.4f} s ({:.0f} MB/s), {:.1f} x the line split\n", parse,
             mb / parse, parse / split);
  // The exit status depends on the summed line lengths, so the split's result is used, and a text
  // whose lines are all empty reports failure.
  return line_bytes == 0 ? 1 : 0;
}
