#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::fbapi {

class DbConnection;

// One output value: absent for SQL NULL, else the bytes as the server sent
// them in the connection character set (CHAR values keep their padding); for
// a BLOB column, the value's 8-byte id (read_blob_slice).
using Cell = std::optional<std::string>;

// One fetched row, a cell per output column in the statement's order.
using QueryRow = std::vector<Cell>;

// Called once per row in fetch order; answers whether to fetch the next one.
using RowConsumer = std::function<bool(QueryRow&& row)>;

enum class QueryEnd { completed, stopped };

// Prepares and executes `sql` in the connection's transaction and streams
// its rows to `consumer`. Only CHAR, VARCHAR and BLOB output columns are read.
// Fails with the status text alone (allocation, describe), "prepare: …",
// "execute: …", "fetch: …", "a instrucao nao retorna linhas", the unsupported
// column text, or a text on malformed library output. The statement is
// dropped on every path once it exists.
std::expected<QueryEnd, std::string> run_query(DbConnection& connection, std::string_view sql,
                                               const RowConsumer& consumer);

// The cell as UTF-8 text without surrounding white space; "" for NULL.
std::string column_text(const Cell& cell);

// A name from the system tables as UTF-8 text without the blanks Firebird pads
// it with; "" for NULL. Only trailing blanks are padding: a leading blank is
// part of a quoted name.
std::string name_text(const Cell& cell);

// Whether the connection still runs a statement (k_probe_sql). After one
// statement failed, tells an error of that statement from a lost connection
// or transaction.
bool connection_answers(DbConnection& connection);

// The cheapest statement that needs the attachment and its transaction.
inline constexpr std::string_view k_probe_sql = "select cast(1 as varchar(1)) from rdb$database";

// "name" with every double quote inside doubled, for use in SQL texts.
std::string quote_identifier(std::string_view name);

}  // namespace kestrune::fbapi
