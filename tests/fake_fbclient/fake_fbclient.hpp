#pragma once

// Scripting interface of the stand-in client library. A test loads the
// library by its path (KESTRUNE_FAKE_FBCLIENT) through the program's own
// loader, opens it once more itself to reach `kestrune_fake_state`, scripts
// the State, runs the code under test and then reads what was called.
// Everything is plain C++ shared between the test and the library, so both
// must come from this build.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::fake {

// A scripted failure of one entry point.
struct Failure {
  std::int64_t code = 335544344;
  // The lines fb_interpret gives for the vector, at most 17; none makes it
  // return 0 at once.
  std::vector<std::string> messages;
  // Calls of the entry point that succeed before it starts failing.
  int after_calls = 0;
  // Length fb_interpret reports for every message instead of the true one.
  std::optional<std::int32_t> claimed_length;
};

inline Failure failing(std::int64_t code, std::vector<std::string> messages = {},
                       int after_calls = 0) {
  Failure failure;
  failure.code = code;
  failure.messages = std::move(messages);
  failure.after_calls = after_calls;
  return failure;
}

struct Column {
  std::int16_t sqltype;  // as the library describes it, e.g. 448, 452, 580, 581
  std::int16_t sqllen;
};

using Row = std::vector<std::optional<std::string>>;

// What one prepared statement gives back when statements are scripted by
// their SQL text.
struct StatementScript {
  std::vector<Column> columns;
  std::vector<Row> rows;
  // The entry point ("isc_dsql_prepare", "isc_dsql_execute" or
  // "isc_dsql_fetch") that fails for this statement, none when empty;
  // `failure.after_calls` counts that statement's own calls of it, so a fetch
  // failure after 2 delivers two rows first.
  std::string fails_at;
  Failure failure;
};

// Answers every statement with `script`, whatever its text.
inline StatementScript answer(std::vector<Column> columns, std::vector<Row> rows) {
  return {.columns = std::move(columns), .rows = std::move(rows), .fails_at = {}, .failure = {}};
}

// How often each entry point was called, failures included.
struct Calls {
  int attach = 0, detach = 0, start = 0, rollback = 0;
  int allocate = 0, prepare = 0, describe = 0, execute = 0, fetch = 0, free = 0;
  int service_attach = 0, service_detach = 0, service_start = 0, service_query = 0;
  int interpret = 0;
  int open_blob = 0, get_segment = 0, close_blob = 0;
};

struct State {
  // Script.
  std::map<std::string, Failure> failures;      // by entry-point name
  std::vector<Column> columns;                  // the prepared statement's output
  std::vector<Row> rows;                        // what the fetches return, in order
  std::optional<std::uint16_t> varying_length;  // length prefix written instead of the true one
  std::deque<std::string> replies;              // service replies; when used up: isc_info_end
  // When set, answers each statement by its SQL text instead of `columns`
  // and `rows`.
  std::function<StatementScript(const std::string& sql)> statements;
  // When set, each successful service start replaces `replies` with what it
  // gives for the start buffer.
  std::function<std::deque<std::string>(const std::string& start)> replies_for_start;
  // A service that never finishes, as the engine's is once its thread ended
  // without saying so: a query with a wait bound waits it out and answers
  // isc_info_svc_timeout; one without, which the engine would hold for ever,
  // fails with the text "query without a wait bound: held for ever".
  bool service_never_finishes = false;
  std::function<void()> on_service_start;           // inside each successful service start
  std::function<void()> on_service_detach;          // inside each successful service detach
  std::function<void(int query)> on_service_query;  // before each reply, counted from 1
  std::function<void(int fetch)> on_fetch;          // before each fetch answers, counted from 1
  // Stored BLOBs by their 8-byte id, each as its segments (only the variant
  // built with the BLOB calls reads them).
  std::map<std::string, std::vector<std::string>> blobs;

  // What the library saw.
  Calls calls;
  std::string database, dpb, tpb, service_name, spb, start, sql;
  std::vector<std::string> query_items;       // the send items of every service query
  std::vector<std::string> prepared_sql;      // every text given to prepare, in order
  std::vector<std::int16_t> described_slots;  // sqln of each describe call
  std::vector<std::string> blob_bpbs;         // the parameter buffer of each BLOB opened
  std::size_t blob_bytes_read = 0;            // bytes handed out by isc_get_segment
  // Handles given out and not yet released.
  int open_attachments = 0, open_transactions = 0, open_statements = 0, open_services = 0;
  int open_blobs = 0;

  // Internal bookkeeping of the library.
  struct Prepared {
    StatementScript script;
    std::size_t next_row = 0;
    int executes = 0, fetches = 0;
  };
  std::vector<Failure> written_failures;  // into status vectors; their words index this
  std::size_t next_row = 0;
  std::map<std::uint32_t, Prepared> prepared;  // scripted statements by handle
  std::uint32_t next_handle = 1;
  std::map<std::uint32_t, char> live;  // handle -> kind ('d', 't', 's', 'v', 'b')
  struct BlobReading {
    std::vector<std::string> segments;
    std::size_t segment = 0, offset = 0;
  };
  std::map<std::uint32_t, BlobReading> blob_readings;  // open BLOBs by handle

  void reset() { *this = State{}; }
  int held() const {
    return open_attachments + open_transactions + open_statements + open_services + open_blobs;
  }
};

}  // namespace kestrune::fake

extern "C" kestrune::fake::State* kestrune_fake_state();
