#include "analysis/stored_names.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "analysis/decimal_text.hpp"
#include "fbapi/query.hpp"

namespace kestrune::analysis {
namespace {

// The tables the statistics list (neither system tables, views nor external
// tables) with each of their indexes, one row per index (or one with no
// index); names as their stored bytes, as the BLOB columns are listed.
constexpr std::string_view k_names_sql =
    "select cast(r.rdb$relation_id as varchar(11)), "
    "cast(r.rdb$relation_name as varchar(252) character set octets), "
    "cast(i.rdb$index_id as varchar(11)), "
    "cast(i.rdb$index_name as varchar(252) character set octets) from rdb$relations r "
    "left join rdb$indices i on i.rdb$relation_name = r.rdb$relation_name where "
    "coalesce(r.rdb$system_flag, 0) = 0 and r.rdb$view_blr is null and r.rdb$external_file is "
    "null";

struct StoredTable {
  std::string name;
  // By the number the statistics give an index: its stored one less 1.
  std::map<std::uint64_t, std::string> indexes;
};

using StoredTables = std::map<std::uint64_t, StoredTable>;

std::optional<std::uint64_t> cell_number(const fbapi::Cell& cell) {
  return read_u64(fbapi::column_text(cell));
}

// The stored name of an index whose header Firebird cut short, marking the
// cut with "...": the one index of its table that starts with what was
// printed, up to a character the cut split (read as U+FFFD).
const std::string* name_of_cut_index(const StoredTable& table, std::string_view printed) {
  constexpr std::string_view k_cut_mark = "...";
  constexpr std::string_view k_split_character = "\xEF\xBF\xBD";
  if (!printed.ends_with(k_cut_mark)) return nullptr;
  printed.remove_suffix(k_cut_mark.size());
  while (printed.ends_with(k_split_character)) printed.remove_suffix(k_split_character.size());
  const std::string* found = nullptr;
  for (const auto& [id, name] : table.indexes) {
    if (!name.starts_with(printed)) continue;
    if (found != nullptr) return nullptr;
    found = &name;
  }
  return found;
}

}  // namespace

std::expected<void, std::string> take_stored_names(fbapi::DbConnection& connection,
                                                   std::vector<TableStats>& tables,
                                                   std::vector<IndexStats>& indexes) {
  StoredTables stored;
  auto ran = fbapi::run_query(connection, k_names_sql, [&](fbapi::QueryRow&& row) {
    const auto relation = cell_number(row.at(0));
    if (!relation) return true;
    StoredTable& table = stored[*relation];
    table.name = fbapi::name_text(row.at(1));
    if (const auto index = cell_number(row.at(2)); index && *index > 0)
      table.indexes[*index - 1] = fbapi::name_text(row.at(3));
    return true;
  });
  if (!ran) return std::unexpected(std::move(ran.error()));

  for (TableStats& table : tables) {
    if (!table.relationId) continue;
    const auto found = stored.find(*table.relationId);
    if (found != stored.end()) table.name = found->second.name;
  }
  for (IndexStats& index : indexes) {
    if (!index.relationId) continue;
    const auto table = stored.find(*index.relationId);
    if (table == stored.end()) continue;
    index.table = table->second.name;
    if (index.indexId) {
      const auto found = table->second.indexes.find(*index.indexId);
      if (found != table->second.indexes.end()) index.name = found->second;
    } else if (const std::string* whole = name_of_cut_index(table->second, index.name)) {
      index.name = *whole;
    }
  }
  return {};
}

}  // namespace kestrune::analysis
