#include "analysis/gstat.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "analysis/decimal_text.hpp"
#include "analysis/regex.hpp"
#include "analysis/table_bytes.hpp"
#include "analysis/text_lines.hpp"
#include "unicode/utf8_text.hpp"

namespace kestrune::analysis {

namespace {

enum class LineKind {
  table,
  index,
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

// Tried in this order; the first that matches decides the line. A table
// header stands at the margin, but a quoted table name may itself start with
// blanks; an indented "Index " header is read as an index until the line
// after it says otherwise (a table's pointer page comes only after a table
// header, an index header is followed by its shape). Firebird 3.0
// moved the slot count off the data-pages line, added the root page before a
// lower-case "depth", and every version writes "total dup" in lower case after
// the average node (or data) length.
constexpr std::array<LinePattern, 9> k_line_patterns{{
    {LineKind::index, "Index ", R"(^\s+Index (.+?) \((\d+)\)\s*$)"},
    {LineKind::table, " (", R"(^( *\S.*?) \((\d+)\)\s*$)"},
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

constexpr std::size_t k_max_groups = 3;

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

class GstatParser {
 public:
  void take(LineKind kind, const RegexMatch& m) {
    std::optional<IndexLookalike> lookalike = std::exchange(m_lookalike, std::nullopt);
    switch (kind) {
      case LineKind::table:
        start_table(std::string(m.group(1)));
        return;
      case LineKind::index:
        take_index(m);
        return;
      case LineKind::table_pointers:
        if (lookalike) read_as_table(std::move(*lookalike));
        return;
      default:
        break;
    }
    if (m_out.tables.empty()) return;
    TableStats& table = m_out.tables.back();
    switch (kind) {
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
  // An index header line that a table header could have written too.
  struct IndexLookalike {
    std::string table_name;
    bool taken_as_index;
  };

  void start_table(std::string name) {
    m_out.tables.push_back(TableStats{.name = std::move(name)});
    m_index_open = false;
  }

  void take_index(const RegexMatch& m) {
    const bool taken = !m_out.tables.empty();
    if (taken) {
      m_out.indexes.push_back(
          IndexStats{.table = m_out.tables.back().name, .name = std::string(m.group(1))});
      ++m_out.tables.back().indexCount;
      m_index_open = true;
    }
    // A table header stands at the margin or behind blanks only: the name
    // would be the line up to the end of the index name.
    const std::string_view line = m.group(0);
    const std::string_view name = m.group(1);
    const std::size_t name_end = static_cast<std::size_t>(name.data() - line.data()) + name.size();
    const std::size_t indent = line.find("Index ");
    if (line.find_first_not_of(' ') == indent)
      m_lookalike = IndexLookalike{std::string(line.substr(0, name_end)), taken};
  }

  void read_as_table(IndexLookalike lookalike) {
    if (lookalike.taken_as_index) {
      m_out.indexes.pop_back();
      --m_out.tables.back().indexCount;
    }
    start_table(std::move(lookalike.table_name));
  }

  GstatStats m_out;
  bool m_index_open = false;
  std::optional<IndexLookalike> m_lookalike;
};

}  // namespace

GstatStats parse_gstat(std::string_view text, std::uint64_t page_size) {
  std::string repaired;
  text = unicode::utf8_repaired(text, repaired);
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
  });
  return std::move(parser).finish(page_size);
}

}  // namespace kestrune::analysis
