#pragma once

// Answers for the stand-in library's statements, keyed by their whole SQL
// text; a text the table does not hold fails at prepare, so a statement the
// code should not have made shows up as an error.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_fbclient.hpp"

namespace kestrune::testing {

constexpr std::int16_t k_varchar = 448;
constexpr std::int16_t k_nullable_varchar = 449;

inline std::function<fake::StatementScript(const std::string&)> answer_by_text(
    std::map<std::string, fake::StatementScript> table) {
  return [table = std::move(table)](const std::string& sql) {
    const auto found = table.find(sql);
    if (found != table.end()) return found->second;
    fake::StatementScript unknown;
    unknown.fails_at = "isc_dsql_prepare";
    unknown.failure = fake::failing(335544569, {"statement not scripted: " + sql});
    return unknown;
  };
}

// One row of two texts, as the aggregate statements give them.
inline fake::StatementScript two_texts(std::optional<std::string> first,
                                       std::optional<std::string> second) {
  return fake::answer({{k_nullable_varchar, 24}, {k_nullable_varchar, 24}},
                      {{std::move(first), std::move(second)}});
}

// The statement that reads the stored names of the tables and indexes, and
// its answer of `rows`: table number, table name, index number, index name.
constexpr std::string_view k_stored_names_sql =
    "select cast(r.rdb$relation_id as varchar(11)), "
    "cast(r.rdb$relation_name as varchar(252) character set octets), "
    "cast(i.rdb$index_id as varchar(11)), "
    "cast(i.rdb$index_name as varchar(252) character set octets) from rdb$relations r "
    "left join rdb$indices i on i.rdb$relation_name = r.rdb$relation_name where "
    "coalesce(r.rdb$system_flag, 0) = 0 and r.rdb$view_blr is null and r.rdb$external_file is "
    "null";

inline fake::StatementScript stored_names(std::vector<fake::Row> rows) {
  return fake::answer({{k_nullable_varchar, 11},
                       {k_nullable_varchar, 252},
                       {k_nullable_varchar, 11},
                       {k_nullable_varchar, 252}},
                      std::move(rows));
}

// A statement that fails at `entry_point` with `message`.
inline fake::StatementScript failing_statement(const char* entry_point, std::string message,
                                               int after_calls = 0) {
  fake::StatementScript script = two_texts("1", "1");
  script.fails_at = entry_point;
  script.failure = fake::failing(335544569, {std::move(message)}, after_calls);
  return script;
}

}  // namespace kestrune::testing
