#include "analysis/gstat.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/decimal_text.hpp"
#include "analysis/regex.hpp"
#include "analysis/table_bytes.hpp"
#include "analysis/text_lines.hpp"
#include "unicode/utf8_text.hpp"

namespace kestrune::analysis {

namespace {

enum class LineKind {
  header,
  records,
  versions,
  data_pages,
  blobs,
  index_shape,
  index_dups,
  table_pointers,
};

struct LinePattern {
  LineKind kind;
  // A piece of text every match contains: most lines hold none of them, and
  // looking for it costs far less than a regex search.
  std::string_view required;
  const char* pattern;
};

// Tried in this order; the first that matches decides the line. A header
// line's name is all before its last " (number)"; the pattern also says
// whether the line has an index header's form (white space, "Index ", the
// index name). Firebird 3.0 moved the slot count off the data-pages line,
// added the root page before a lower-case "depth", and every version writes
// "total dup" in lower case after the average node (or data) length.
constexpr std::array<LinePattern, 8> k_line_patterns{{
    {LineKind::header, " (", R"(^((\s+Index (.+?))|.+?) \((\d+)\)\s*$)"},
    {LineKind::records,
     "Average record length:", R"(Average record length:\s*([\d.,]+), total records:\s*(\d+))"},
    {LineKind::versions, "Average version length:",
     R"(Average version length:\s*([\d.,]+), total versions:\s*(\d+), max versions:\s*(\d+))"},
    {LineKind::data_pages,
     "Data pages:", R"(Data pages:\s*(\d+), (?:data page slots:\s*\d+, )?average fill:\s*(\d+)%)"},
    {LineKind::blobs, "Blobs:", R"(Blobs:\s*(\d+), total length:\s*(\d+), blob pages:\s*(\d+))"},
    {LineKind::index_shape, "epth:", R"([Dd]epth:\s*(\d+), leaf buckets:\s*(\d+), nodes:\s*(\d+))"},
    {LineKind::index_dups, "otal dup:", R"([Tt]otal dup:\s*(\d+), max dup:\s*(\d+))"},
    {LineKind::table_pointers, "Primary pointer page:", R"(^\s+Primary pointer page:)"},
}};

constexpr std::size_t k_max_groups = 5;

struct CompiledPattern {
  LineKind kind;
  std::string_view required;
  Regex regex;
};

const std::vector<CompiledPattern>& line_patterns() {
  static const std::vector<CompiledPattern> compiled = [] {
    std::vector<CompiledPattern> out;
    for (const auto& [kind, required, pattern] : k_line_patterns) {
      out.push_back({kind, required, Regex::compile_constant(pattern)});
    }
    return out;
  }();
  return compiled;
}

// Digit groups that overflow 64 bits, or hold digits other than 0-9 (\d is
// Unicode-aware), read as 0.
std::uint64_t count(std::string_view digits) { return read_u64(digits).value_or(0); }

// A table or index header line, held until the line after it is read. Its
// texts point into the text being parsed.
struct HeaderLine {
  std::string_view name;        // all before the number
  std::string_view index_name;  // set only in an index header's form

  static HeaderLine of(const RegexMatch& m) { return {m.group(1), m.group(3)}; }
};

class GstatParser {
 public:
  // Each line in order, with its kind, or none when it fits no pattern.
  void take(std::optional<LineKind> kind, const RegexMatch& m) {
    if (m_header) settle(*std::exchange(m_header, std::nullopt), kind);
    if (!kind) return;
    switch (*kind) {
      case LineKind::header:
        m_header = HeaderLine::of(m);
        return;
      case LineKind::table_pointers:
        return;
      default:
        break;
    }
    if (m_out.tables.empty()) return;
    TableStats& table = m_out.tables.back();
    switch (*kind) {
      case LineKind::records:
        table.avgRecord = read_decimal(m.group(1)).value_or(0.0);
        table.records = count(m.group(2));
        return;
      case LineKind::versions:
        table.versions = count(m.group(2));
        table.maxVersions = count(m.group(3));
        return;
      case LineKind::data_pages:
        table.dataPages = count(m.group(1));
        table.fill = count(m.group(2));
        return;
      case LineKind::blobs:
        table.gstatBlobBytes = count(m.group(2));
        table.blobPages = count(m.group(3));
        table.blobPagesKnown = true;
        return;
      default:
        break;
    }
    // Index figures before the table's first index header belong to no index.
    if (!m_index_open) return;
    IndexStats& index = m_out.indexes.back();
    if (kind == LineKind::index_shape) {
      index.depth = count(m.group(1));
      index.leaf = count(m.group(2));
      index.nodes = count(m.group(3));
      table.indexPages += index.leaf;
    } else {
      index.dup = count(m.group(1));
      index.maxDup = count(m.group(2));
    }
  }

  GstatStats finish(std::uint64_t page_size) && {
    if (m_header) settle(*m_header, std::nullopt);
    // Unsigned arithmetic wraps on absurd inputs instead of failing the run.
    for (TableStats& table : m_out.tables) {
      table.dataBytes = page_size * table.dataPages;
      table.indexBytes = page_size * table.indexPages;
      settle_blob_and_total_bytes(table, page_size);
    }
    for (IndexStats& index : m_out.indexes) {
      index.bytes = page_size * index.leaf;
      index.dupPct = index.nodes == 0 ? 0.0
                                      : static_cast<double>(index.dup) * 100.0 /
                                            static_cast<double>(index.nodes);
    }
    return std::move(m_out);
  }

 private:
  // Every version of the statistics follows a table header with the table's
  // pointer page, and only a table header: the line after it is what tells a
  // table, since a quoted name may start with any white space, even with
  // "Index ", and a path printed in the text may hold a line of a table
  // header's form (though never, for a local database, the pointer-page
  // line, whose colon would make the path name a server). An index header,
  // which always has an index header's form, is followed by the index's
  // shape.
  void settle(const HeaderLine& header, std::optional<LineKind> next) {
    if (next == LineKind::table_pointers) {
      start_table(header.name);
    } else if (!header.index_name.empty()) {
      open_index(header.index_name);
    }
  }

  void start_table(std::string_view name) {
    m_out.tables.push_back(TableStats{.name = std::string(name)});
    m_index_open = false;
  }

  void open_index(std::string_view name) {
    if (m_out.tables.empty()) return;
    m_out.indexes.push_back(
        IndexStats{.table = m_out.tables.back().name, .name = std::string(name)});
    ++m_out.tables.back().indexCount;
    m_index_open = true;
  }

  GstatStats m_out;
  bool m_index_open = false;
  std::optional<HeaderLine> m_header;
};

}  // namespace

GstatStats parse_gstat(std::string_view text, std::uint64_t page_size) {
  std::string repaired;
  text = unicode::utf8_repaired(after_title_line(text, "Analyzing database pages ..."), repaired);
  const auto& patterns = line_patterns();
  RegexMatch match(k_max_groups);
  GstatParser parser;

  for_each_line(text, [&](std::string_view line) {
    for (const auto& [kind, required, regex] : patterns) {
      if (line.find(required) != std::string_view::npos &&
          regex.search(line, match, Utf8Text::verified)) {
        parser.take(kind, match);
        return;
      }
    }
    parser.take(std::nullopt, match);
  });
  return std::move(parser).finish(page_size);
}

}  // namespace kestrune::analysis
