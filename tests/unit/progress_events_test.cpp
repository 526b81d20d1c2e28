/*
 * Checks the JSON payload of progress reports and that each report goes to the sink as one
 * progress event.
 */
#include "app/progress_events.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ProgressPayload, KeysInOrderAndNumberForms) {
  struct Case {
    std::string_view stage;
    std::optional<double> pct;
    std::string msg;
    std::string_view expected;
  };
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"init", std::nullopt, "Carregando", R"({"msg":"Carregando","pct":null,"stage":"init"})"},
      {"blobs", 0.0, "x", R"({"msg":"x","pct":0.0,"stage":"blobs"})"},
      {"done", 100.0, "Concluído", R"({"msg":"Concluído","pct":100.0,"stage":"done"})"},
      {"census", 37.5, "", R"({"msg":"","pct":37.5,"stage":"census"})"},
      {"census", 12.345678901234567, "", R"({"msg":"","pct":12.345678901234567,"stage":"census"})"},
      {"census", nan, "", R"({"msg":"","pct":null,"stage":"census"})"},
      {"census", inf, "", R"({"msg":"","pct":null,"stage":"census"})"},
      {"census", -inf, "", R"({"msg":"","pct":null,"stage":"census"})"},
      {"dup", 1.0, "a\"b\\c\td/é\x01", R"({"msg":"a\"b\\c\td/é\u0001","pct":1.0,"stage":"dup"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(kestrune::app::progress_payload(c.stage, c.pct, c.msg), c.expected);
  }
}

TEST(EmitProgress, OneEventNamedProgressPerReport) {
  // Records every event name and payload in order, so the test can count the reports and check
  // each one.
  struct Collect final : kestrune::shell::EventSink {
    std::vector<std::pair<std::string, std::string>> seen;
    void emit(std::string_view event, std::string payload) override { seen.emplace_back(event, payload); }
  } sink;
  kestrune::app::emit_progress(sink, "gstat", std::nullopt, "Lendo estatísticas");
  // The same report is sent twice to show that repeats are neither merged nor dropped.
  kestrune::app::emit_progress(sink, "gstat", std::nullopt, "Lendo estatísticas");
  ASSERT_EQ(sink.seen.size(), 2u);
  for (const auto& [event, payload] : sink.seen) {
    EXPECT_EQ(event, "progress");
    EXPECT_EQ(payload, R"({"msg":"Lendo estatísticas","pct":null,"stage":"gstat"})");
  }
}

}  // namespace
