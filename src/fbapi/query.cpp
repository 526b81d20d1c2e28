/*
 * Runs a single SQL statement that returns rows and hands each row to a consumer. It allocates a
 * statement, prepares and describes it, binds one buffer per column, executes, and then fetches
 * until the end of the rows, a failure, or the consumer asking to stop. Only text, varying text
 * and BLOB columns are accepted, and each cell arrives as raw bytes or as null. The helpers below
 * turn cells into text, check that a connection answers, and quote identifiers.
 */
#include "fbapi/query.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "fbapi/client_abi.hpp"
#include "fbapi/database.hpp"
#include "fbapi/fb_client.hpp"
#include "fbapi/param_buffer.hpp"
#include "fbapi/status.hpp"
#include "unicode/utf8_text.hpp"

namespace kestrune::fbapi {
namespace {

// A first guess at the column count. A statement with more columns is described again with room
// for all of them.
constexpr int k_first_slots = 16;

// An output descriptor with `slots` cleared column slots.
class Descriptor {
 public:
  // XSQLDA_LENGTH gives the size of the header plus `slots` column entries. The zeroed bytes leave
  // every column slot empty.
  explicit Descriptor(int slots)
      : m_bytes(std::make_unique<std::byte[]>(abi::XSQLDA_LENGTH(slots))) {
    std::memset(m_bytes.get(), 0, abi::XSQLDA_LENGTH(slots));
    get()->version = abi::SQLDA_VERSION1;
    get()->sqln = static_cast<abi::ISC_SHORT>(slots);
  }
  abi::XSQLDA* get() { return reinterpret_cast<abi::XSQLDA*>(m_bytes.get()); }
  abi::XSQLVAR& column(int index) { return get()->sqlvar[index]; }

 private:
  std::unique_ptr<std::byte[]> m_bytes;
};

// The statement handle, dropped when the owner goes away.
class Statement {
 public:
  explicit Statement(const FbClient& client) : m_client(client) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  // A handle of 0 means none was allocated, so there is nothing to drop. The drop's status is
  // ignored because it runs on every exit path of run_query.
  ~Statement() {
    if (m_handle == 0) return;
    StatusVector status{};
    m_client.isc_dsql_free_statement(status.data(), &m_handle, abi::DSQL_drop);
  }
  abi::isc_stmt_handle* handle() { return &m_handle; }

 private:
  // A reference, so the client must outlive the statement.
  const FbClient& m_client;
  abi::isc_stmt_handle m_handle = 0;
};

// The buffer and null indicator a column's values are fetched into.
struct ColumnBuffer {
  bool varying = false;
  std::vector<char> data;
  abi::ISC_SHORT indicator = 0;
};

// The descriptor is left pointing into the returned buffers, so they must stay in place and not be
// resized while rows are fetched.
std::expected<std::vector<ColumnBuffer>, std::string> bind_columns(Descriptor& descriptor,
                                                                   int count) {
  std::vector<ColumnBuffer> columns(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    abi::XSQLVAR& var = descriptor.column(k);
    // The low bit only marks a nullable column, so it is masked off before the type is checked.
    const int type = var.sqltype & ~1;
    if (type != abi::SQL_VARYING && type != abi::SQL_TEXT && type != abi::SQL_BLOB) {
      return std::unexpected(fmt::format(
          "coluna {} com tipo SQL {} nao suportado (use CAST para VARCHAR)", k + 1, type));
    }
    ColumnBuffer& column = columns[static_cast<std::size_t>(k)];
    column.varying = type == abi::SQL_VARYING;
    const std::size_t declared = static_cast<std::size_t>(std::max<int>(var.sqllen, 0));
    // A varying column gets two extra bytes for its length prefix: sqllen 10 gives 12 bytes. An
    // empty buffer is raised to 1 byte.
    column.data.assign(std::max<std::size_t>(declared + (column.varying ? 2 : 0), 1), 0);
    // Setting the nullable bit on every column makes the library always fill the indicator.
    var.sqltype = static_cast<abi::ISC_SHORT>(var.sqltype | 1);
    var.sqldata = column.data.data();
    var.sqlind = &column.indicator;
  }
  return columns;
}

std::expected<QueryRow, std::string> read_row(const std::vector<ColumnBuffer>& columns) {
  QueryRow row;
  row.reserve(columns.size());
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const ColumnBuffer& column = columns[k];
    // An indicator of -1 marks a null cell.
    if (column.indicator == -1) {
      row.emplace_back(std::nullopt);
    } else if (!column.varying) {
      // A fixed-length column gives its whole buffer, padding included.
      row.emplace_back(std::string(column.data.begin(), column.data.end()));
    } else {
      const std::size_t room = column.data.size() - 2;
      // The first two bytes are a little-endian length: 0x05, 0x00 gives 5 bytes after them.
      const std::size_t length =
          static_cast<unsigned char>(column.data[0]) |
          static_cast<std::size_t>(static_cast<unsigned char>(column.data[1])) << 8;
      // A length past the buffer would read beyond it, so the row is refused.
      if (length > room) {
        return std::unexpected(fmt::format(
            "resposta invalida da fbclient: coluna {} com {} bytes num campo de {} bytes", k + 1,
            length, room));
      }
      row.emplace_back(std::string(column.data.data() + 2, length));
    }
  }
  return row;
}

}  // namespace

std::expected<QueryEnd, std::string> run_query(DbConnection& connection, std::string_view sql,
                                               const RowConsumer& consumer) {
  constexpr std::size_t k_max_sql = 0xFFFF;
  // The prepare call takes the statement's length as an unsigned short, so longer text is refused
  // up front.
  if (sql.size() > k_max_sql) {
    return std::unexpected(too_long_text("instrucao SQL", sql.size(), k_max_sql));
  }
  const FbClient& client = connection.client();
  // Declared first so the handle is dropped on every return below, after the descriptor and
  // buffers are gone.
  Statement statement(client);
  StatusVector status{};
  client.isc_dsql_allocate_statement(status.data(), connection.database_handle(),
                                     statement.handle());
  if (call_failed(status)) return std::unexpected(status_text(client, status));

  Descriptor descriptor(k_first_slots);
  status = {};
  client.isc_dsql_prepare(status.data(), connection.transaction_handle(), statement.handle(),
                          static_cast<unsigned short>(sql.size()), sql.data(), abi::SQL_DIALECT_V6,
                          descriptor.get());
  if (call_failed(status)) return std::unexpected("prepare: " + status_text(client, status));

  const int count = descriptor.get()->sqld;
  // A statement that gives no result columns, such as an update, is refused rather than run.
  if (count <= 0) return std::unexpected("a instrucao nao retorna linhas");
  if (count > k_first_slots) {
    // Called again only when prepare reported more columns than the 16 first slots, for example 20
    // columns.
    descriptor = Descriptor(count);
    client.isc_dsql_describe(status.data(), statement.handle(), abi::SQL_DIALECT_V6,
                             descriptor.get());
    if (call_failed(status)) return std::unexpected(status_text(client, status));
  }

  auto columns = bind_columns(descriptor, count);
  if (!columns) return std::unexpected(std::move(columns.error()));

  client.isc_dsql_execute(status.data(), connection.transaction_handle(), statement.handle(),
                          abi::SQL_DIALECT_V6, nullptr);
  if (call_failed(status)) return std::unexpected("execute: " + status_text(client, status));

  for (;;) {
    const abi::ISC_STATUS fetched = client.isc_dsql_fetch(status.data(), statement.handle(),
                                                          abi::SQL_DIALECT_V6, descriptor.get());
    // The end of the rows is a normal finish, apart from the consumer stopping early.
    if (fetched == abi::k_fetch_end) return QueryEnd::completed;
    if (fetched != 0) return std::unexpected("fetch: " + status_text(client, status));
    auto row = read_row(*columns);
    if (!row) return std::unexpected(std::move(row.error()));
    // A consumer that returns false stops the fetching, and the statement is dropped without
    // reading further rows.
    if (!consumer(std::move(*row))) return QueryEnd::stopped;
  }
}

std::string column_text(const Cell& cell) {
  // A null cell and an empty one both give an empty string.
  if (!cell) return {};
  return std::string(unicode::trim_unicode_space(unicode::utf8_lossy(*cell)));
}

std::string name_text(const Cell& cell) {
  if (!cell) return {};
  std::string text = unicode::utf8_lossy(*cell);
  // Only trailing ASCII spaces go. An all-space name gives npos, and npos + 1 wraps to 0, which
  // empties the string.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool connection_answers(DbConnection& connection) {
  // The rows are thrown away; only whether the query runs through without an error counts.
  return run_query(connection, k_probe_sql, [](QueryRow&&) { return true; }).has_value();
}

std::string quote_identifier(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    // Each double quote is doubled, so a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace kestrune::fbapi
