/*
 * Checks run_query against the fake client. The RunQuery fixture attaches one connection in SetUp,
 * and each run passes rows to a consumer that stores them in `rows`. Each test seeds state() with
 * column types and sizes, row values, an output length or failures. It then checks the QueryEnd or
 * error text, the rows delivered and the fake's call counters. After every run, successful or not,
 * the statement must be freed while the transaction and the attachment stay open.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_client_fixture.hpp"
#include "fbapi/database.hpp"
#include "fbapi/query.hpp"

namespace kestrune::fbapi {
namespace {

// Type codes the fake uses to describe columns. A code with its low bit set, such as k_varying |
// 1, is read like its plain type.
constexpr std::int16_t k_varying = 448;
constexpr std::int16_t k_text = 452;

class RunQuery : public fake::FakeClientTest {
 protected:
  void SetUp() override {
    FakeClientTest::SetUp();
    auto connection = attach_database(client(), split_database_path("db"), "u", "p");
    ASSERT_TRUE(connection.has_value()) << connection.error();
    // The optional is filled only once attach succeeds. If the ASSERT fails, SetUp returns early
    // and the test body is skipped.
    m_connection.emplace(std::move(*connection));
  }

  // Runs `sql`, keeping every row; `stop_after` rows make the consumer stop.
  std::expected<QueryEnd, std::string> run(std::string_view sql, std::size_t stop_after = 0) {
    rows.clear();
    // Returning true keeps fetching. With stop_after 2 the consumer returns false on the second
    // row, when rows.size() reaches 2, and stays true for ever when stop_after is 0.
    return run_query(*m_connection, sql, [&](QueryRow&& row) {
      rows.push_back(std::move(row));
      return stop_after == 0 || rows.size() < stop_after;
    });
  }

  // Everything the statement took was given back; the connection stays open.
  void expect_statement_released() {
    // Counts of live fake handles: the statement is gone, while exactly one transaction and one
    // attachment stay open.
    EXPECT_EQ(state().open_statements, 0);
    EXPECT_EQ(state().open_transactions, 1);
    EXPECT_EQ(state().open_attachments, 1);
  }

  std::vector<QueryRow> rows;

 private:
  std::optional<DbConnection> m_connection;
};

TEST_F(RunQuery, RowsArriveAsRawCells) {
  // Three columns: a varying field of 8 bytes, a fixed text field of 4, and a varying field of 5
  // with the low bit set.
  state().columns = {{k_varying, 8}, {k_text, 4}, {k_varying | 1, 5}};
  state().rows = {{"abc", "xy", std::nullopt}, {"", std::nullopt, "Zé"}, {"12345678", "wxyz", "a"}};
  const auto end = run("select a, b, c from t");
  ASSERT_TRUE(end.has_value()) << end.error();
  EXPECT_EQ(*end, QueryEnd::completed);
  EXPECT_EQ(state().sql, "select a, b, c from t");
  // The fixed-width cell is padded with spaces to its 4 bytes ("xy" becomes "xy  "). Varying cells
  // come back as stored, NULLs as nullopt, and the UTF-8 bytes of "Zé" are unchanged.
  const std::vector<QueryRow> expected = {
      {"abc", "xy  ", std::nullopt},
      {"", std::nullopt, "Zé"},
      {"12345678", "wxyz", "a"},
  };
  EXPECT_EQ(rows, expected);
  // Three columns fit the first description, so no column is described again.
  EXPECT_TRUE(state().described_slots.empty());
  expect_statement_released();
}

TEST_F(RunQuery, MoreThanSixteenColumnsAreDescribedAgain) {
  // Sixteen columns need no second describe; seventeen cause exactly one, for 17 slots.
  for (const int count : {16, 17}) {
    SCOPED_TRACE(count);
    state().described_slots.clear();
    state().columns.assign(count, {k_varying, 3});
    QueryRow row;
    for (int k = 0; k < count; ++k) row.push_back(std::to_string(k));
    state().rows = {std::vector<std::optional<std::string>>(row.begin(), row.end())};
    const auto end = run("select many");
    ASSERT_TRUE(end.has_value()) << end.error();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], row);
    EXPECT_EQ(state().described_slots,
              count > 16 ? std::vector<std::int16_t>{17} : std::vector<std::int16_t>{});
  }
  expect_statement_released();
}

TEST_F(RunQuery, ConsumerThatStopsEndsTheFetching) {
  state().columns = {{k_varying, 4}};
  state().rows = {{"1"}, {"2"}, {"3"}, {"4"}};
  const auto end = run("select n", 2);
  ASSERT_TRUE(end.has_value()) << end.error();
  EXPECT_EQ(*end, QueryEnd::stopped);
  EXPECT_EQ(rows.size(), 2u);
  // Only two fetches: fetching stops as soon as the consumer declines, and the third row is never
  // read.
  EXPECT_EQ(state().calls.fetch, 2);
  expect_statement_released();
}

TEST_F(RunQuery, NoRowsCompletesWithoutCallingTheConsumer) {
  state().columns = {{k_varying, 4}};
  const auto end = run("select n where 1 = 0");
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end, QueryEnd::completed);
  EXPECT_TRUE(rows.empty());
  expect_statement_released();
}

TEST_F(RunQuery, UnsupportedColumnTypesAreRefusedWithTheirPlainCode) {
  struct Case {
    std::vector<fake::Column> columns;
    const char* error;
  };
  // 581 is reported as 580, so the low bit is dropped from the code. Column numbers count from 1.
  // A statement with no output columns is refused as returning no rows.
  const Case cases[] = {
      {{{580, 8}}, "coluna 1 com tipo SQL 580 nao suportado (use CAST para VARCHAR)"},
      {{{581, 8}}, "coluna 1 com tipo SQL 580 nao suportado (use CAST para VARCHAR)"},
      {{{k_varying, 4}, {496, 4}},
       "coluna 2 com tipo SQL 496 nao suportado (use CAST para VARCHAR)"},
      {{}, "a instrucao nao retorna linhas"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    state().columns = c.columns;
    state().rows = {{"x", "y"}};
    const auto end = run("select");
    ASSERT_FALSE(end.has_value());
    EXPECT_EQ(end.error(), c.error);
    // The refusal comes before execute is ever called.
    EXPECT_EQ(state().calls.execute, 0);
    // The statement is still freed after a refusal.
    expect_statement_released();
  }
}

TEST_F(RunQuery, FailingStepsGiveTheirTextAndReleaseTheStatement) {
  struct Case {
    const char* entry_point;
    int after_calls;
    int columns;
    std::string error;
    std::size_t rows_delivered;
    int frees;
  };
  // Fields: the entry point that fails, calls that succeed before it fails, column count, expected
  // text, rows delivered, and frees. A failed allocate needs no free, and its text has no prefix.
  // Describe uses 17 columns because fewer fit the first description and describe would never be
  // called. Fetch fails after two successes, so two rows arrive first.
  const Case cases[] = {
      {"isc_dsql_allocate_statement", 0, 1, "bad sql", 0, 0},
      {"isc_dsql_prepare", 0, 1, "prepare: bad sql", 0, 1},
      {"isc_dsql_describe", 0, 17, "bad sql", 0, 1},
      {"isc_dsql_execute", 0, 1, "execute: bad sql", 0, 1},
      {"isc_dsql_fetch", 2, 1, "fetch: bad sql", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry_point);
    state().failures.clear();
    state().failures[c.entry_point] = fake::failing(335544569, {"bad sql"}, c.after_calls);
    state().calls = {};
    state().columns.assign(c.columns, {k_varying, 4});
    // Five rows, each with one "v" cell per column.
    state().rows.assign(5, fake::Row(c.columns, "v"));
    const auto end = run("select v");
    ASSERT_FALSE(end.has_value());
    EXPECT_EQ(end.error(), c.error);
    EXPECT_EQ(rows.size(), c.rows_delivered);
    EXPECT_EQ(state().calls.free, c.frees);
    expect_statement_released();
  }
}

TEST_F(RunQuery, MalformedOutputIsRefusedWithoutReadingPastBuffers) {
  state().columns = {{k_varying, 4}};
  state().rows = {{"abcd"}};
  // The fake claims 5 bytes for a varying cell in a 4-byte field. The run refuses it before any
  // row reaches the consumer.
  state().varying_length = 5;
  const auto end = run("select v");
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(end.error(),
            "resposta invalida da fbclient: coluna 1 com 5 bytes num campo de 4 bytes");
  EXPECT_TRUE(rows.empty());
  expect_statement_released();
}

TEST_F(RunQuery, TooLongSqlIsRefusedBeforeAnyCall) {
  // 65536 bytes is one past the 65535-byte limit, so no statement is allocated.
  const std::string sql(65536, ' ');
  const auto end = run(sql);
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(end.error(), "instrucao SQL com 65536 bytes (maximo 65535 bytes)");
  EXPECT_EQ(state().calls.allocate, 0);
}

}  // namespace
}  // namespace kestrune::fbapi
