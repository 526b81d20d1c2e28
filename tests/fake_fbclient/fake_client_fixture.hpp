#pragma once

// A test fixture holding the stand-in library, scripted through state(), and
// an FbClient loaded from it by the program's own loader.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/cancel.hpp"
#include "fake_library.hpp"
#include "fbapi/database.hpp"
#include "fbapi/fb_client.hpp"
#include "recording_sink.hpp"

namespace kestrune::fake {

class FakeClientTest : public ::testing::Test {
 protected:
  explicit FakeClientTest(std::string path = k_library_path)
      : m_path(std::move(path)), m_library(m_path) {}

  void SetUp() override {
    analysis::clear_cancellation();
    auto loaded = fbapi::load_fbclient(std::vector<std::string>{m_path});
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    m_client.emplace(std::move(*loaded));
  }
  void TearDown() override { analysis::clear_cancellation(); }

  State& state() { return m_library.state(); }
  const fbapi::FbClient& client() const { return *m_client; }

 private:
  std::string m_path;
  FakeLibrary m_library;
  std::optional<fbapi::FbClient> m_client;
};

// The stand-in with an open connection, for the operations that query through
// one, and a sink that records their reports.
class FakeConnectionTest : public FakeClientTest {
 protected:
  explicit FakeConnectionTest(std::string path = k_library_path, std::string database = "db")
      : FakeClientTest(std::move(path)), m_database(std::move(database)) {}

  void SetUp() override {
    FakeClientTest::SetUp();
    auto connection =
        fbapi::attach_database(client(), fbapi::split_database_path(m_database), "u", "p");
    ASSERT_TRUE(connection.has_value()) << connection.error();
    m_connection.emplace(std::move(*connection));
  }

  fbapi::DbConnection& connection() { return *m_connection; }

  // The statement was given back and the connection is still whole.
  void expect_only_connection_held() {
    EXPECT_EQ(state().open_statements, 0);
    EXPECT_EQ(state().open_transactions, 1);
    EXPECT_EQ(state().open_attachments, 1);
  }

  testing::RecordingSink recorder;

 private:
  std::string m_database;
  std::optional<fbapi::DbConnection> m_connection;
};

}  // namespace kestrune::fake
