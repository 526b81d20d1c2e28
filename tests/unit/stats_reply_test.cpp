/*
 * Tests walk_reply, which reads one fixed-size service reply made of length-prefixed text pieces
 * and stops at a tag byte, and collect_stats_text, which queries in a loop. From each reply's tag,
 * its text and whether the service thread still runs, the loop decides whether to pause, query
 * again, finish or fail. ScriptedService stands in for the service with queue-backed query, runs,
 * pause and sink callbacks and counts their calls, so the tests check how many queries and pauses
 * the loop made. Cancellation is a shared flag, so the fixture clears it around each test.
 */
#include "fbapi/stats_reply.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "analysis/cancel.hpp"
#include "analysis/stats_watch.hpp"

namespace kestrune::fbapi {
namespace {

// Tag bytes as the tests write them. Any byte other than k_text where a piece could begin ends the
// walk and becomes the tag, as the zero-filled empty reply shows with tag 0.
constexpr char k_text = 63;
constexpr char k_end = 1;
constexpr char k_truncated = 2;
constexpr char k_error = 3;
constexpr char k_not_ready = 4;
constexpr char k_timeout = 64;

// A text piece: tag, little-endian length, the bytes.
std::string piece(const std::string& text) {
  // The length takes two bytes, low byte first; a 20000-byte text, 0x4E20, gives 0x20 then 0x4E.
  return std::string{k_text, static_cast<char>(text.size() & 0xFF),
                     static_cast<char>(text.size() >> 8)} +
         text;
}

std::vector<char> reply_buffer(const std::string& content) {
  // Bytes past the content stay 0, so a reply shorter than the buffer always ends on a byte that
  // reads as tag 0.
  std::vector<char> reply(k_reply_size, 0);
  std::copy(content.begin(), content.end(), reply.begin());
  return reply;
}

TEST(WalkReply, PiecesTagsAndBufferEnd) {
  struct Case {
    const char* name;
    std::string reply;
    std::string text;
    std::optional<std::uint8_t> tag;
  };
  // Pieces filling the buffer to its very last byte: no tag follows.
  const std::string first(20000, 'a');
  // Two 3-byte headers plus both texts add up to exactly k_reply_size, so no byte is left over for
  // a tag and the expected tag is empty.
  const std::string second(k_reply_size - 6 - first.size(), 'b');
  const Case cases[] = {
      {"two pieces then end", piece("Page size") + piece("\t8192\n") + k_end, "Page size\t8192\n",
       1},
      {"piece then truncated", piece("abc") + k_truncated, "abc", 2},
      {"error tag", std::string{k_error}, "", 3},
      {"not ready", std::string{k_not_ready}, "", 4},
      {"piece of length 0", piece("") + k_end, "", 1},
      {"empty reply reads as tag 0", "", "", 0},
      {"filled to its last byte", piece(first) + piece(second), first + second, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // collected starts non-empty to show that walk_reply appends, and that new_bytes counts only
    // what this reply added.
    std::string collected = "before|";
    const auto scan = walk_reply(reply_buffer(c.reply), collected);
    ASSERT_TRUE(scan.has_value()) << scan.error();
    EXPECT_EQ(collected, "before|" + c.text);
    EXPECT_EQ(scan->new_bytes, c.text.size());
    EXPECT_EQ(scan->tag, c.tag);
  }
}

TEST(WalkReply, PieceRunningPastTheBufferIsRefused) {
  struct Case {
    const char* name;
    std::string tail;  // placed at the very end of the buffer
    std::string error;
  };
  const Case cases[] = {
      {"length field cut", std::string{k_text, 5},
       "resposta invalida do service manager: tamanho de um trecho passa do fim do buffer"},
      {"text cut", std::string{k_text, 5, 0, 'a', 'b'},
       "resposta invalida do service manager: trecho de 5 bytes passa do fim do buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier pieces fill the buffer up to where the tail begins.
    const std::size_t lead = k_reply_size - c.tail.size() - 3;
    const auto reply = reply_buffer(piece(std::string(lead, 'x')) + c.tail);
    std::string collected;
    const auto scan = walk_reply(reply, collected);
    ASSERT_FALSE(scan.has_value());
    EXPECT_EQ(scan.error(), c.error);
  }
}

// Serves scripted replies and records what the loop did.
struct ScriptedService {
  // Queued replies, one per query; once they run out, a query fails or answers a bare end tag.
  std::deque<std::string> replies;
  std::optional<std::string> fail_at_query;  // text of a query failure, once replies run out
  int queries = 0;
  std::vector<std::chrono::milliseconds> pauses;
  std::vector<std::string> reports;
  // What the service's thread answers at each look, in order; past the end it runs.
  std::deque<bool> runs_at_look;

  // Each look pops the next scripted answer, and with the queue empty the service counts as
  // running, so cases that leave runs_at_look empty never see the thread end.
  ServiceRuns runs() {
    return [this] {
      if (runs_at_look.empty()) return true;
      const bool runs = runs_at_look.front();
      runs_at_look.pop_front();
      return runs;
    };
  }

  ReplyQuery query() {
    // Checks that the loop zeroes the buffer before every query, so leftover bytes of an earlier
    // reply cannot be read as a piece.
    return [this](std::span<char> reply) -> std::expected<void, std::string> {
      ++queries;
      EXPECT_TRUE(std::ranges::all_of(reply, [](char b) { return b == 0; }))
          << "reply buffer not cleared before query " << queries;
      EXPECT_EQ(reply.size(), k_reply_size);
      if (replies.empty()) {
        if (fail_at_query) return std::unexpected(*fail_at_query);
        reply[0] = k_end;
        return {};
      }
      std::ranges::copy(replies.front(), reply.begin());
      replies.pop_front();
      return {};
    };
  }
  Pause pause() {
    // Records each duration instead of sleeping, so the tests run at once and can count pauses.
    return [this](std::chrono::milliseconds d) { pauses.push_back(d); };
  }
  analysis::ProgressSink sink() {
    return [this](std::string_view stage, std::optional<double> pct, std::string msg) {
      EXPECT_EQ(stage, "gstat");
      EXPECT_FALSE(pct.has_value());
      reports.push_back(std::move(msg));
    };
  }
};

class CollectStatsText : public ::testing::Test {
 protected:
  void SetUp() override { analysis::clear_cancellation(); }
  void TearDown() override { analysis::clear_cancellation(); }
};

TEST_F(CollectStatsText, FiveNotReadyRepliesGiveFivePausesAndFiveReports) {
  ScriptedService service;
  for (int i = 0; i < 5; ++i) service.replies.push_back(std::string{k_not_ready});
  // The text is 34 bytes long, which is the count the sixth report shows.
  service.replies.push_back(piece("Database header page information:\n") + k_end);
  const auto sink = service.sink();
  const auto text = collect_stats_text(service.query(), service.runs(),
                                       analysis::reporting_until_cancelled(sink), service.pause());
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, "Database header page information:\n");
  EXPECT_EQ(service.pauses, std::vector<std::chrono::milliseconds>(5, k_not_ready_pause));
  // The text reply is followed by one more query, which ends the run.
  EXPECT_EQ(service.queries, 7);
  ASSERT_EQ(service.reports.size(), 7u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(service.reports[i], "gstat -a -r · 0 B recebidos");
  EXPECT_EQ(service.reports[5], "gstat -a -r · 34 B recebidos");
}

TEST_F(CollectStatsText, WhenToQueryAgain) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    std::string text;
    int queries;
    int pauses;
  };
  const std::string first(20000, 'a');
  const std::string rest(k_reply_size - 6 - first.size(), 'b');
  // The cases show the rule. A reply that brought text is followed by another query with no pause,
  // whatever its tag. A reply without text stops on the end tag or tag 0, queries again at once on
  // truncated, and pauses first on not-ready.
  const Case cases[] = {
      {"two pieces then end, then end", {piece("ab") + piece("cd") + k_end}, "abcd", 2, 0},
      {"truncated queries at once", {std::string{k_truncated}, piece("x") + k_end}, "x", 3, 0},
      {"text with not-ready tag does not pause",
       {piece("x") + k_not_ready, std::string{k_end}},
       "x",
       2,
       0},
      {"piece of length 0 is no text", {piece("") + k_not_ready, piece("y") + k_end}, "y", 3, 1},
      {"filled to the last byte queries again", {piece(first) + piece(rest)}, first + rest, 2, 0},
      {"no tag and no text ends", {std::string(1, '\0')}, "", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedService service;
    service.replies.assign(c.replies.begin(), c.replies.end());
    const auto text = collect_stats_text(service.query(), service.runs(),
                                         analysis::until_cancelled(), service.pause());
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text, c.text);
    EXPECT_EQ(service.queries, c.queries);
    EXPECT_EQ(static_cast<int>(service.pauses.size()), c.pauses);
  }
}

std::string outcome(const std::expected<std::string, std::string>& text) {
  return text ? "texto: " + *text : "erro: " + text.error();
}

// A service whose thread ended without marking it finished answers "not
// ready" or, to a query with a wait bound, "timeout", for ever.
TEST_F(CollectStatsText, ServiceWhoseThreadEndedIsNotWaitedForUnlessItFinished) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    std::deque<bool> runs_at_look;
    std::expected<std::string, std::string> result;
    int queries;
  };
  const std::unexpected<std::string> gone(k_service_gone_text);
  // While runs says the thread is alive, a timeout means query again. Once it says the thread
  // ended, a reply without text that is timeout or not-ready fails with k_service_gone_text.
  // Replies carrying text are still consumed first, and an end tag still finishes normally.
  const Case cases[] = {
      {"timeouts while the thread runs query again",
       {std::string{k_timeout}, piece("") + k_timeout, piece("x") + k_end},
       {},
       "x",
       4},
      {"timeout after the thread ended",
       {std::string{k_timeout}, std::string{k_timeout}},
       {true, false},
       gone,
       2},
      {"not ready after the thread ended",
       {std::string{k_not_ready}, std::string{k_not_ready}},
       {true, false},
       gone,
       2},
      {"text still queued is read before failing",
       {piece("a") + k_truncated, piece("b") + k_timeout, std::string{k_timeout}},
       {false, false, false},
       gone,
       3},
      {"a service that finished before its thread ended ends with its text",
       {std::string{k_timeout}, piece("rest") + k_end},
       {true, false, false},
       "rest",
       3},
      {"an ended thread with the end tag is a finished service",
       {std::string{k_end}},
       {false},
       "",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedService service;
    service.replies.assign(c.replies.begin(), c.replies.end());
    service.runs_at_look = c.runs_at_look;
    const auto text = collect_stats_text(service.query(), service.runs(),
                                         analysis::until_cancelled(), service.pause());
    // outcome folds value and error into one text, so both kinds compare in a single EXPECT_EQ and
    // a mismatch shows which kind came back.
    EXPECT_EQ(outcome(text), outcome(c.result));
    EXPECT_EQ(service.queries, c.queries);
  }
}

TEST_F(CollectStatsText, CharacterSplitBetweenPiecesArrivesWhole) {
  ScriptedService service;
  // "Cr\xc3" ends on the first byte of a two-byte UTF-8 character whose second byte opens the next
  // piece. The joined text decodes to é, while the lone \xff becomes U+FFFD (EF BF BD), so text is
  // decoded whole rather than piece by piece.
  service.replies = {piece("Cr\xc3") + k_truncated, piece("\xa9"
                                                          "dito \xff") +
                                                        k_end};
  const auto text = collect_stats_text(service.query(), service.runs(), analysis::until_cancelled(),
                                       service.pause());
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "Crédito \xef\xbf\xbd");
}

TEST_F(CollectStatsText, FailuresReturnNoPartialText) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    std::optional<std::string> query_failure;
    bool cancel;
    std::string error;
    std::size_t reports;
  };
  // Every failure returns only the error, and text gathered before it is dropped. In these cases
  // cancellation takes effect after the first reply is handled: a text reply is reported once
  // before "cancelado", while an error tag is returned first with no report.
  const Case cases[] = {
      {"error tag after text",
       {piece("abc") + k_truncated, piece("d") + k_error},
       std::nullopt,
       false,
       "erro no retorno do service manager",
       1},
      {"query fails", {piece("abc") + k_truncated}, "conexao perdida", false, "conexao perdida", 1},
      {"cancel requested", {piece("abc") + k_truncated}, std::nullopt, true, "cancelado", 1},
      {"error tag wins over cancel",
       {std::string{k_error}},
       std::nullopt,
       true,
       "erro no retorno do service manager",
       0},
      {"piece past the end",
       {piece(std::string(k_reply_size - 7, 'x')) + std::string{k_text, 10, 0, 'a'}},
       std::nullopt,
       false,
       "resposta invalida do service manager: trecho de 10 bytes passa do fim do buffer",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedService service;
    service.replies.assign(c.replies.begin(), c.replies.end());
    service.fail_at_query = c.query_failure;
    // Set before the call and cleared straight after, before the ASSERT can leave the loop, so the
    // flag never carries over into the next case.
    if (c.cancel) analysis::request_cancellation();
    const auto sink = service.sink();
    const auto text =
        collect_stats_text(service.query(), service.runs(),
                           analysis::reporting_until_cancelled(sink), service.pause());
    analysis::clear_cancellation();
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error(), c.error);
    EXPECT_EQ(service.reports.size(), c.reports);
  }
}

}  // namespace
}  // namespace kestrune::fbapi
