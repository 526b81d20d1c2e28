/*
 * Turns an analysis Report into JSON text, either compact or indented by two spaces per level. A
 * JsonLayout owns the output string and a stack holding one member count per open bracket. open
 * and close push and pop that stack, member writes the comma and, in pretty form, the line break
 * and indentation, and key adds the quoted name and colon. Overloads of write, chosen by type,
 * wrap each record, vector or optional around the shared value primitives, and report_to_json
 * walks the report's fields in a fixed order.
 */
#include "app/report_json.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/json_writer.hpp"

namespace kestrune::app {

namespace {

using namespace kestrune::analysis;

// Places separators, line breaks and indentation; the values themselves come
// from the shared primitives.
class JsonLayout {
 public:
  explicit JsonLayout(JsonForm form) : m_pretty(form == JsonForm::pretty) {}

  // Each close must follow an open, and member, key and close need a bracket already open, since
  // they use back() of the stack.
  void open(char bracket) {
    m_out += bracket;
    m_members.push_back(0);
  }

  // An empty container closes on its own line, giving [] or {}. With members, the bracket goes on
  // a new line at the outer depth, because the count is popped before break_line.
  void close(char bracket) {
    const bool had_members = m_members.back() > 0;
    m_members.pop_back();
    if (had_members) break_line();
    m_out += bracket;
  }

  // Starts the next element of the array or object being written.
  void member() {
    // The post-increment tests the count before this member, so the first member gets no comma and
    // every later one does.
    if (m_members.back()++ > 0) m_out += ',';
    break_line();
  }

  void key(std::string_view name) {
    member();
    append_json_string(m_out, name);
    m_out += m_pretty ? ": " : ":";
  }

  void text(std::string_view name, std::string_view value) {
    key(name);
    append_json_string(m_out, value);
  }

  void u64(std::string_view name, std::uint64_t value) {
    key(name);
    append_json_u64(m_out, value);
  }

  void f64(std::string_view name, double value) {
    key(name);
    append_json_f64(m_out, value);
  }

  void boolean(std::string_view name, bool value) {
    key(name);
    append_json_bool(m_out, value);
  }

  std::string& out() { return m_out; }

 private:
  // The indent is two spaces per open bracket. For example, a census row's key sits inside three
  // brackets (report, census, rows array plus its object makes four), so it is indented by 8
  // spaces.
  void break_line() {
    if (!m_pretty) return;
    m_out += '\n';
    m_out.append(2 * m_members.size(), ' ');
  }

  bool m_pretty;
  std::vector<std::size_t> m_members;  // members written so far, per open bracket
  std::string m_out;
};

void write(JsonLayout& json, const std::string& text) { append_json_string(json.out(), text); }

// A header entry is written as a two-element array of strings rather than as an object.
void write(JsonLayout& json, const HeaderEntry& entry) {
  json.open('[');
  json.member();
  append_json_string(json.out(), entry.first);
  json.member();
  append_json_string(json.out(), entry.second);
  json.close(']');
}

void write(JsonLayout& json, const CensusRow& row) {
  json.open('{');
  json.text("key", row.key);
  json.text("label", row.label);
  json.u64("pages", row.pages);
  json.u64("bytes", row.bytes);
  json.f64("pct", row.pct);
  json.close('}');
}

// Each element goes through member so that commas and indentation apply, then through the overload
// chosen for T.
template <typename T>
void write(JsonLayout& json, const std::vector<T>& items) {
  json.open('[');
  for (const T& item : items) {
    json.member();
    write(json, item);
  }
  json.close(']');
}

// An absent value is written as null, so its key is still present.
template <typename T>
void write(JsonLayout& json, const std::optional<T>& value) {
  if (value) {
    write(json, *value);
  } else {
    append_json_null(json.out());
  }
}

void write(JsonLayout& json, std::uint64_t value) { append_json_u64(json.out(), value); }

void write(JsonLayout& json, const Census& census) {
  json.open('{');
  json.u64("totalPages", census.totalPages);
  json.key("rows");
  write(json, census.rows);
  json.close('}');
}

void write(JsonLayout& json, const TableStats& table) {
  json.open('{');
  json.text("name", table.name);
  json.u64("records", table.records);
  json.u64("versions", table.versions);
  json.u64("maxVersions", table.maxVersions);
  json.f64("avgRecord", table.avgRecord);
  json.u64("dataPages", table.dataPages);
  json.u64("fill", table.fill);
  json.u64("indexCount", table.indexCount);
  json.u64("indexPages", table.indexPages);
  json.u64("blobPages", table.blobPages);
  json.u64("gstatBlobBytes", table.gstatBlobBytes);
  json.u64("blobPayload", table.blobPayload);
  json.u64("dataBytes", table.dataBytes);
  json.u64("indexBytes", table.indexBytes);
  json.u64("blobBytes", table.blobBytes);
  json.u64("totalBytes", table.totalBytes);
  json.close('}');
}

void write(JsonLayout& json, const IndexStats& index) {
  json.open('{');
  json.text("table", index.table);
  json.text("name", index.name);
  json.u64("depth", index.depth);
  json.u64("leaf", index.leaf);
  json.u64("nodes", index.nodes);
  json.u64("dup", index.dup);
  json.u64("maxDup", index.maxDup);
  json.u64("bytes", index.bytes);
  json.f64("dupPct", index.dupPct);
  json.close('}');
}

void write(JsonLayout& json, const BlobColumn& column) {
  json.open('{');
  json.text("table", column.table);
  json.text("column", column.column);
  json.u64("count", column.count);
  json.u64("bytes", column.bytes);
  json.f64("avg", column.avg);
  json.close('}');
}

void write(JsonLayout& json, const DupPair& pair) {
  json.open('{');
  json.text("column", pair.column);
  json.text("alsoIn", pair.alsoIn);
  json.u64("matched", pair.matched);
  json.u64("total", pair.total);
  json.f64("pct", pair.pct);
  json.u64("redundantBytes", pair.redundantBytes);
  json.close('}');
}

void write(JsonLayout& json, const DupReport& dup) {
  json.open('{');
  json.key("pairs");
  write(json, dup.pairs);
  json.close('}');
}

}  // namespace

// The keys are always written in this order; the form only changes whitespace, never keys or
// values.
std::string report_to_json(const Report& report, JsonForm form) {
  JsonLayout json(form);
  json.open('{');
  json.text("database", report.database);
  json.key("fileSize");
  write(json, report.fileSize);
  json.u64("pageSize", report.pageSize);
  json.key("header");
  write(json, report.header);
  json.key("census");
  write(json, report.census);
  json.key("tables");
  write(json, report.tables);
  json.key("indexes");
  write(json, report.indexes);
  json.key("blobs");
  write(json, report.blobs);
  json.boolean("blobsMeasured", report.blobsMeasured);
  json.key("dup");
  write(json, report.dup);
  json.key("findings");
  write(json, report.findings);
  json.u64("elapsedMs", report.elapsedMs);
  json.close('}');
  // Moving the string out empties the layout's buffer, which is fine because the layout is
  // discarded right after.
  return std::move(json.out());
}

}  // namespace kestrune::app
