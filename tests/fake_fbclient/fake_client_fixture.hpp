#pragma once

// A test fixture holding the stand-in library, scripted through state(), and
// an FbClient loaded from it by the program's own loader.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/cancel.hpp"
#include "fake_library.hpp"
#include "fbapi/fb_client.hpp"

namespace kestrune::fake {

class FakeClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    analysis::clear_cancellation();
    auto loaded = fbapi::load_fbclient(std::vector<std::string>{k_library_path});
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    m_client.emplace(std::move(*loaded));
  }
  void TearDown() override { analysis::clear_cancellation(); }

  State& state() { return m_library.state(); }
  const fbapi::FbClient& client() const { return *m_client; }

 private:
  FakeLibrary m_library;
  std::optional<fbapi::FbClient> m_client;
};

}  // namespace kestrune::fake
