#include "analysis/gstat.hpp"

#include <algorithm>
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
  header,  // ends in " (N)": the last line of a table or index header
  records,
  versions,
  data_pages,
  blobs,
  formats,
  pointer_pages,
  table_pointers,
  index_shape,
  index_dups,
  damage_note,
};

struct LinePattern {
  LineKind kind;
  // What a match starts with after its indent (none for a header, which may
  // start with anything): most lines start otherwise, and comparing costs
  // far less than a regex search.
  std::array<std::string_view, 3> starts;
  const char* pattern;
};

// Tried in this order; the first that matches decides the line. Every line
// but a header is matched whole, from its indent to its end, as Firebird
// writes it; a header's name is all before its last " (number)". Firebird
// 3.0 moved the slot count off the data-pages line, added the root page
// before a lower-case "depth" and writes "total dup" in lower case after the
// average node (2.5: data) length. The pointer-page line is matched exactly,
// four blanks and both numbers: a name cannot hold it together with the line
// that follows it in a table (see GstatParser).
constexpr std::array<LinePattern, 11> k_line_patterns{{
    {LineKind::header, {}, R"(^(.*?) \((\d+)\)\s*$)"},
    {LineKind::records,
     {"Average record length:"},
     R"(^\s+Average record length:\s*([\d.,]+), total records:\s*(\d+)\s*$)"},
    {LineKind::versions,
     {"Average version length:"},
     R"(^\s+Average version length:\s*[\d.,]+, total versions:\s*(\d+), max versions:\s*(\d+)\s*$)"},
    {LineKind::data_pages,
     {"Data pages:"},
     R"(^\s+Data pages:\s*(\d+), (?:data page slots:\s*\d+, )?average fill:\s*(\d+)%\s*$)"},
    {LineKind::blobs,
     {"Blobs:"},
     R"(^\s+Blobs:\s*(\d+), total length:\s*(\d+), blob pages:\s*(\d+)\s*$)"},
    {LineKind::formats, {"Total formats:"}, R"(^\s+Total formats:\s*\d+, used formats:\s*\d+\s*$)"},
    {LineKind::pointer_pages,
     {"Pointer pages:"},
     R"(^\s+Pointer pages:\s*\d+, data page slots:\s*\d+\s*$)"},
    {LineKind::table_pointers,
     {"Primary pointer page:"},
     R"(^    Primary pointer page: \d+, Index root page: \d+$)"},
    {LineKind::index_shape,
     {"Root page:", "Depth:"},
     R"(^\s+(?:Root page:\s*\d+, d|D)epth:\s*(\d+), leaf buckets:\s*(\d+), nodes:\s*(\d+)\s*$)"},
    {LineKind::index_dups,
     {"Average node length:", "Average data length:", "Total dup:"},
     R"(^\s+(?:Average (?:node|data) length:\s*[\d.,]+, t|T)otal dup:\s*(\d+), max dup:\s*(\d+)\s*$)"},
    {LineKind::damage_note,
     {"Expected "},
     R"(^    Expected (?:data on page \d+|b-tree bucket on page \d+ from \d+)$)"},
}};

// The line above the tables. What comes before it names files, and file
// names can look like anything, even like this line and tables after it:
// the last one outside a table's or index's figures is the tool's.
constexpr std::string_view k_pages_title = "Analyzing database pages ...";

constexpr std::size_t k_max_groups = 3;

struct CompiledPattern {
  LineKind kind;
  std::array<std::string_view, 3> starts;
  Regex regex;

  // Whether the line may match, judged by the text after its indent. A
  // byte past ASCII there may be a blank of another kind, which the
  // pattern's indent takes too.
  bool may_match(std::string_view line, std::string_view after_indent) const {
    if (static_cast<unsigned char>(after_indent.front()) >= 0x80) return true;
    if (kind == LineKind::header) return may_be_header(line);
    return std::ranges::any_of(starts, [&](std::string_view start) {
      return !start.empty() && start.front() == after_indent.front() &&
             after_indent.starts_with(start);
    });
  }

  static bool may_be_header(std::string_view line) {
    const std::size_t last = line.find_last_not_of(" \t");
    const auto end = static_cast<unsigned char>(line[last]);
    return (end == ')' || end >= 0x80) && line.find(" (") != std::string_view::npos;
  }
};

const std::vector<CompiledPattern>& line_patterns() {
  static const std::vector<CompiledPattern> compiled = [] {
    std::vector<CompiledPattern> out;
    for (const auto& [kind, starts, pattern] : k_line_patterns) {
      out.push_back({kind, starts, Regex::compile_constant(pattern)});
    }
    return out;
  }();
  return compiled;
}

// The start of an index header; the name follows it.
const Regex& index_header_start() {
  static const Regex regex = Regex::compile_constant(R"(^\s+Index )");
  return regex;
}

// Digit groups that overflow 64 bits, or hold digits other than 0-9 (\d is
// Unicode-aware), read as 0.
std::uint64_t count(std::string_view digits) { return read_u64(digits).value_or(0); }

// The lines that Firebird writes right after a table's pointer page, in
// every version, with or without the record figures.
bool opens_table_figures(std::optional<LineKind> kind) {
  switch (kind.value_or(LineKind::header)) {
    case LineKind::records:
    case LineKind::versions:
    case LineKind::data_pages:
    case LineKind::blobs:
    case LineKind::formats:
    case LineKind::pointer_pages:
      return true;
    default:
      return false;
  }
}

// The text from `begin` to `end`, a name that may run over several lines,
// with its line breaks as the lines are split: "\r\n" reads as "\n".
std::string name_between(const char* begin, const char* end) {
  std::string name;
  if (end <= begin) return name;
  const std::string_view text(begin, static_cast<std::size_t>(end - begin));
  name.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    name += text[i];
  }
  return name;
}

// Reads the statistics text one line at a time, looking at most two lines
// ahead. Firebird prints each table as its header, its pointer-page line and
// its figures, and each index as its header and its figures; a table's or
// index's figures end with an empty line, and nothing else in them is empty.
// A header is "NAME (N)" or "    Index NAME (N)" with the name as stored, so
// it can hold line breaks and any text at all. So the lines between the end
// of one block and the next header, however many, are that header's name,
// and the header is known by what follows it: a table's by its pointer-page
// line and then a line of its figures, an index's by its shape and then its
// duplicates. Neither pair of lines fits in a name (at most 63 characters),
// so no name can make a header, and a figure is read only inside a block.
// Before the first table, Firebird writes its notes on damaged pages, which
// are no part of a name; and a path printed above the tool's pages title can
// hold that title too, so a name starts after the last one.
class GstatParser {
 public:
  explicit GstatParser(std::string_view text) : m_text(text) {}

  void take(std::string_view line) {
    const std::optional<LineKind> kind = classify(line, m_match);
    if (m_in_gap) {
      take_in_gap(line, kind);
    } else {
      take_in_block(line, kind);
    }
  }

  GstatStats finish(std::uint64_t page_size) && {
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
  static std::optional<LineKind> classify(std::string_view line, RegexMatch& match) {
    const std::size_t indent = line.find_first_not_of(" \t");
    if (indent == std::string_view::npos) return std::nullopt;
    const std::string_view after_indent = line.substr(indent);
    for (const CompiledPattern& pattern : line_patterns()) {
      if (pattern.may_match(line, after_indent) &&
          pattern.regex.search(line, match, Utf8Text::verified)) {
        return pattern.kind;
      }
    }
    return std::nullopt;
  }

  // The kind of the `n`-th line after `line` (1: the next).
  std::optional<LineKind> kind_after(std::string_view line, int n) {
    std::optional<std::string_view> next = line;
    for (int i = 0; i < n && next; ++i) next = line_after(m_text, *next);
    return next ? classify(*next, m_lookahead) : std::nullopt;
  }

  bool table_header_follows_in(std::string_view line) {
    return kind_after(line, 1) == LineKind::table_pointers &&
           opens_table_figures(kind_after(line, 2));
  }

  // Where the name starts in an index header's first line; null when the
  // line does not start as one.
  const char* index_name_start(std::string_view line) {
    if (!index_header_start().search(line, m_lookahead, Utf8Text::verified)) return nullptr;
    const std::string_view start = m_lookahead.group(0);
    return start.data() + start.size();
  }

  // Lines between blocks: a header's lines, or what comes before the first.
  void take_in_gap(std::string_view line, std::optional<LineKind> kind) {
    if (line == k_pages_title) {
      m_gap_begin = nullptr;
      return;
    }
    if (m_gap_begin == nullptr) {
      if (kind == LineKind::damage_note && m_out.tables.empty()) return;
      m_gap_begin = line.data();
      m_gap_index_name = index_name_start(line);
    }
    const bool numbered = kind == LineKind::header;
    // All before the line's last " (N)"; a header cut short has none.
    const char* name_end =
        numbered ? m_match.group(1).data() + m_match.group(1).size() : line.data() + line.size();
    const std::optional<std::uint64_t> id =
        numbered ? std::optional(count(m_match.group(2))) : std::nullopt;
    if (numbered && name_end > m_gap_begin && table_header_follows_in(line)) {
      start_table(name_between(m_gap_begin, name_end), *id);
    } else if (m_gap_index_name != nullptr && kind_after(line, 1) == LineKind::index_shape &&
               kind_after(line, 2) == LineKind::index_dups) {
      // Firebird writes an index header through a buffer of 255 bytes, so
      // a long name in a multi-byte character set loses its end and the
      // number; the tool marks the cut with "...".
      open_index(name_between(m_gap_index_name, name_end), id);
    } else {
      return;
    }
    m_in_gap = false;
  }

  void take_in_block(std::string_view line, std::optional<LineKind> kind) {
    if (line.empty()) {
      m_in_gap = true;
      m_gap_begin = nullptr;
      return;
    }
    if (!kind) return;
    switch (*kind) {
      case LineKind::header:
        take_header_in_block(line);
        return;
      case LineKind::records:
      case LineKind::versions:
      case LineKind::data_pages:
      case LineKind::blobs:
        take_table_figures(*kind);
        return;
      case LineKind::index_shape:
      case LineKind::index_dups:
        take_index_figures(*kind);
        return;
      default:
        return;
    }
  }

  // Inside a block Firebird writes no header; a text that does anyway gets
  // one-line names.
  void take_header_in_block(std::string_view line) {
    const std::string_view name = m_match.group(1);
    const std::uint64_t id = count(m_match.group(2));
    if (!name.empty() && table_header_follows_in(line)) {
      start_table(std::string(name), id);
    } else if (const char* start = index_name_start(line);
               start != nullptr && kind_after(line, 1) != LineKind::table_pointers) {
      open_index(name_between(start, name.data() + name.size()), id);
    }
  }

  void take_table_figures(LineKind kind) {
    if (m_out.tables.empty()) return;
    TableStats& table = m_out.tables.back();
    switch (kind) {
      case LineKind::records:
        table.avgRecord = read_decimal(m_match.group(1)).value_or(0.0);
        table.records = count(m_match.group(2));
        return;
      case LineKind::versions:
        table.versions = count(m_match.group(1));
        table.maxVersions = count(m_match.group(2));
        return;
      case LineKind::data_pages:
        table.dataPages = count(m_match.group(1));
        table.fill = count(m_match.group(2));
        return;
      default:
        table.gstatBlobBytes = count(m_match.group(2));
        table.blobPages = count(m_match.group(3));
        table.blobPagesKnown = true;
        return;
    }
  }

  // Index figures before the table's first index header belong to no index.
  void take_index_figures(LineKind kind) {
    if (!m_index_open) return;
    IndexStats& index = m_out.indexes.back();
    if (kind == LineKind::index_shape) {
      index.depth = count(m_match.group(1));
      index.leaf = count(m_match.group(2));
      index.nodes = count(m_match.group(3));
      m_out.tables.back().indexPages += index.leaf;
    } else {
      index.dup = count(m_match.group(1));
      index.maxDup = count(m_match.group(2));
    }
  }

  void start_table(std::string name, std::uint64_t id) {
    m_out.tables.push_back(TableStats{.name = std::move(name), .relationId = id});
    m_index_open = false;
  }

  void open_index(std::string name, std::optional<std::uint64_t> id) {
    if (m_out.tables.empty()) return;
    TableStats& table = m_out.tables.back();
    m_out.indexes.push_back(IndexStats{.table = table.name,
                                       .name = std::move(name),
                                       .relationId = table.relationId,
                                       .indexId = id});
    ++table.indexCount;
    m_index_open = true;
  }

  std::string_view m_text;
  RegexMatch m_match{k_max_groups};
  RegexMatch m_lookahead{k_max_groups};
  GstatStats m_out;
  bool m_index_open = false;
  // Between blocks: from the pages title to the first header, and from the
  // empty line that ends a block to the next header.
  bool m_in_gap = true;
  // The gap's first line, once there is one.
  const char* m_gap_begin = nullptr;
  // Where the name starts when that line starts as an index header.
  const char* m_gap_index_name = nullptr;
};

}  // namespace

GstatStats parse_gstat(std::string_view text, std::uint64_t page_size) {
  std::string repaired;
  text = unicode::utf8_repaired(after_title_line(text, k_pages_title), repaired);
  GstatParser parser(text);
  for_each_line(text, [&](std::string_view line) { parser.take(line); });
  return std::move(parser).finish(page_size);
}

}  // namespace kestrune::analysis
