// A stand-in for the Firebird client library exporting the entry points the
// program calls, with behaviour scripted through fake_fbclient.hpp.

#include "fake_fbclient.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string_view>

#include "fbapi/client_abi.hpp"

namespace abi = kestrune::fbapi::abi;
using kestrune::fake::Failure;
using kestrune::fake::State;

namespace {

// The one State that every entry point reads and writes and that `kestrune_fake_state` hands to
// the test, so a script set by the test is what the next call sees.
State g_state;

constexpr abi::ISC_STATUS k_bad_handle = 335544324;  // isc_bad_db_handle
// Message words start at status[2], one per message, so at most 17 fill status[2] through
// status[18]; further messages are dropped from the vector.
constexpr std::size_t k_max_messages = 17;

// Writes `failure` into the status vector. The vector carries the code and,
// per message, a word naming the failure and the message for fb_interpret.
void write_failure(const Failure& failure, abi::ISC_STATUS* status) {
  // The failure's 1-based place in written_failures becomes its id; fb_interpret uses the id to
  // find the messages again.
  g_state.written_failures.push_back(failure);
  const auto id = static_cast<abi::ISC_STATUS>(g_state.written_failures.size());
  // Zeroing first ends the message words with a 0, so fb_interpret stops after the last message
  // and words left from an earlier call are not read.
  std::fill(status, status + abi::ISC_STATUS_LENGTH, 0);
  status[0] = 1;
  status[1] = static_cast<abi::ISC_STATUS>(failure.code);
  const std::size_t n = std::min(failure.messages.size(), k_max_messages);
  // Each word packs the id above the low byte and the message index in it. Example: the third
  // failure written, message 1, gives (3 << 8) | 1 = 769, which fb_interpret splits back into id 3
  // and index 1. A failure with no messages leaves status[2] at 0.
  for (std::size_t i = 0; i < n; ++i) status[2 + i] = (id << 8) | static_cast<abi::ISC_STATUS>(i);
}

// Fails the call when the script says so.
bool scripted_failure(const char* entry_point, int call, abi::ISC_STATUS* status) {
  const auto it = g_state.failures.find(entry_point);
  // `call` was already counted from 1, so with after_calls 2, calls 1 and 2 pass and every call
  // from the third on fails, not just the third.
  if (it == g_state.failures.end() || call <= it->second.after_calls) return false;
  write_failure(it->second, status);
  return true;
}

// Fails a step of a statement scripted by its text when its script says so.
bool statement_failure(const State::Prepared& prepared, std::string_view entry_point, int call,
                       abi::ISC_STATUS* status) {
  const kestrune::fake::StatementScript& script = prepared.script;
  // An empty `fails_at` matches none of the entry-point names passed in, so the statement never
  // fails. `call` counts this statement's own calls.
  if (script.fails_at != entry_point || call <= script.failure.after_calls) return false;
  write_failure(script.failure, status);
  return true;
}

// Null for a statement not scripted by its text; callers then fall back to the global `columns`,
// `rows` and `next_row`.
State::Prepared* prepared_for(std::uint32_t handle) {
  const auto it = g_state.prepared.find(handle);
  return it == g_state.prepared.end() ? nullptr : &it->second;
}

// A code with no message words, so fb_interpret returns 0 for it at once.
abi::ISC_STATUS fail_with(abi::ISC_STATUS* status, abi::ISC_STATUS code) {
  std::fill(status, status + abi::ISC_STATUS_LENGTH, 0);
  status[0] = 1;
  status[1] = code;
  return code;
}

// Leaves status[1] at 0, which callers read as success.
abi::ISC_STATUS succeed(abi::ISC_STATUS* status) {
  std::fill(status, status + abi::ISC_STATUS_LENGTH, 0);
  status[0] = 1;
  return 0;
}

// Handles only count up from 1 and are not handed out again, so a released handle is later caught
// by is_live. The kind letter keeps, say, a transaction handle from passing as a database.
std::uint32_t take_handle(char kind, int& open) {
  const std::uint32_t handle = g_state.next_handle++;
  g_state.live[handle] = kind;
  ++open;
  return handle;
}

// Releases a handle of the given kind; false when it is not one.
bool release_handle(std::uint32_t& handle, char kind, int& open) {
  const auto it = g_state.live.find(handle);
  if (it == g_state.live.end() || it->second != kind) return false;
  g_state.live.erase(it);
  --open;
  // Zeroing the caller's handle makes a second release of it fail with k_bad_handle.
  handle = 0;
  return true;
}

bool is_live(std::uint32_t handle, char kind) {
  const auto it = g_state.live.find(handle);
  return it != g_state.live.end() && it->second == kind;
}

// The counter is raised before the check, so Calls includes failing calls and numbers them from 1
// for after_calls. The expansion uses the caller's `status` and returns the scripted code.
#define KESTRUNE_FAKE_FAIL_IF_SCRIPTED(name, counter) \
  if (scripted_failure(name, ++g_state.calls.counter, status)) return status[1]

void describe_into(abi::XSQLDA* da, std::uint32_t handle) {
  const State::Prepared* prepared = prepared_for(handle);
  // A statement prepared while `statements` is set keeps its own columns; any other statement
  // describes the global ones.
  const auto& columns = prepared != nullptr ? prepared->script.columns : g_state.columns;
  // sqld is always the full column count, even when fewer slots were given. Example: 3 columns and
  // sqln 1 give sqld 3 with one slot filled, which tells the caller to describe again with 3.
  da->sqld = static_cast<abi::ISC_SHORT>(columns.size());
  // A negative sqln counts as 0 slots.
  const std::size_t n = std::min<std::size_t>(std::max<int>(da->sqln, 0), columns.size());
  for (std::size_t i = 0; i < n; ++i) {
    da->sqlvar[i].sqltype = columns[i].sqltype;
    da->sqlvar[i].sqllen = columns[i].sqllen;
  }
}

void write_row(const abi::XSQLDA* da, const kestrune::fake::Row& row) {
  // Only the first min(sqld, row size) columns are written; later slots keep their old indicator
  // and data.
  const std::size_t n = std::min<std::size_t>(da->sqld, row.size());
  for (std::size_t i = 0; i < n; ++i) {
    const abi::XSQLVAR& var = da->sqlvar[i];
    if (!row[i]) {
      *var.sqlind = -1;
      continue;
    }
    *var.sqlind = 0;
    const std::string& value = *row[i];
    // Values are cut to sqllen. A VARYING column takes up to sqllen + 2 bytes, so the caller's
    // buffer must hold that.
    const std::size_t room = static_cast<std::size_t>(var.sqllen);
    const std::size_t copied = std::min(value.size(), room);
    // Clearing bit 0 drops the nullable flag, so the nullable and plain VARYING types both match.
    if ((var.sqltype & ~1) == abi::SQL_VARYING) {
      // The length prefix is little-endian. `varying_length` can claim a length other than what
      // was copied, while the bytes copied stay cut at sqllen. Example: "abcdef" with sqllen 4
      // writes prefix 4, then "abcd".
      const std::uint16_t length =
          g_state.varying_length.value_or(static_cast<std::uint16_t>(copied));
      var.sqldata[0] = static_cast<char>(length & 0xFF);
      var.sqldata[1] = static_cast<char>(length >> 8);
      std::memcpy(var.sqldata + 2, value.data(), copied);
    } else {
      // Fixed-length values are padded with spaces to sqllen, as in "ab" with sqllen 4 giving "ab
      // ".
      std::memset(var.sqldata, ' ', room);
      std::memcpy(var.sqldata, value.data(), copied);
    }
  }
}

}  // namespace

extern "C" {

// The same g_state the entry points use, reached by the test through its own handle to this
// library.
State* kestrune_fake_state() { return &g_state; }

abi::ISC_STATUS isc_attach_database(abi::ISC_STATUS* status, short length, const char* name,
                                    abi::isc_db_handle* db, short dpb_length, const char* dpb) {
  // Name and parameter buffer are recorded before the scripted failure, so a test can check them
  // even when the attach fails.
  g_state.database.assign(name, static_cast<std::size_t>(length));
  g_state.dpb.assign(dpb, static_cast<std::size_t>(dpb_length));
  KESTRUNE_FAKE_FAIL_IF_SCRIPTED("isc_attach_database", attach);
  // The handle must come in as 0; a nonzero one fails without a handle being taken.
  if (*db != 0) return fail_with(status, k_bad_handle);
  *db = take_handle('d', g_state.open_attachments);
  return succeed(status);
}

abi::ISC_STATUS isc_detach_database(abi::ISC_STATUS* status, abi::isc_db_handle* db) {
  KESTRUNE_FAKE_FAIL_IF_SCRIPTED("isc_detach_database", detach);
  if (!release_handle(*db, 'd', g_state.open_attachments)) return fail_with(status, k_bad_handle);
  return succeed(status);
}

abi::ISC_STATUS isc_start_transaction(abi::ISC_STATUS* status, abi::isc_tr_handle* tr, short count,
                                      ...) {
  va_list args;
  va_start(args, count);
  abi::isc_db_handle* db = va_arg(args, abi::isc_db_handle*);
  // A short passed through `...` arrives as int, so the length is read as int.
  const int tpb_length = va_arg(args, int);
  const char* tpb = va_arg(args, const char*);
  va_end(args);
  g_state.tpb.assign(tpb, static_cast<std::size_t>(tpb_length));
  KESTRUNE_FAKE_FAIL_IF_SCRIPTED("isc_start_transaction", start);
  // Only one database per transaction is accepted; checked after the scripted failure so that
  // failure still comes first.
  if (count != 1 || !is_live(*db, 'd') || *tr != 0) return fail_with(status, k_bad_handle);
  *tr = take_handle('t', g_state.open_transactions);
  return succeed(status);
}

abi::ISC_STATUS isc_rollback_transaction(abi::ISC_STATUS* status, abi::isc_tr_handle* tr) {
  KESTRUNE_FAKE_FAIL_IF_SCRIPTED("isc_rollback_transaction", rollback);
  if (!release_handle(*tr, 't', g_state.open_transactions)) return fail_with(status, k_bad_handle);
  return succeed(status);
}

abi::ISC_STATUS isc_dsql_allocate_statement(abi::ISC_STATUS* status, abi::isc_db_handle* db,
                                            abi::isc_stmt_handle* stmt) {
  KESTRUNE_FAKE_FAIL_IF_SCRIPTED("isc_dsql_allocate_statement", allocate);
  if (!is_live(*db, 'd') || *stmt != 0) return fail_with(status, k_bad_handle);
  *stmt = take_handle('s', g_state.open_statements);
  return succeed(status);
}

abi::ISC_STATUS isc_dsql_prepare(abi::ISC_STATUS* status, abi::isc_tr_handle* tr,
                                 abi::isc_stmt_handle* stmt, unsigned short length, const char* sql,
                                 unsigned short, abi::XSQLDA* da) {
  g_state.sql.assign(sql, length);
  g_state.prepared_sql.push_back(g_state.sql);
  KESTRUNE_FAKE_FAIL_IF_SCRIPTED("isc_dsql_prepare", prepare);
  if (!is_live(*tr, 't') || !is_live(*stmt, 's')) return fail_with(status, k_bad_handle);
  // Re-preparing a handle replaces its script and sets its row and call counters back to 0.
  if (g_state.statements) {
    State::Prepared& prepared = g_state.prepared[*stmt];
    prepared = State::Prepared{.script = g_state.statements(g_state.sql)};
    // The prepare step is always passed as call 1, so a prepare failure takes effect only with
    // after_calls 0. The statement's entry stays in `prepared` when it fails.
    if (statement_failure(prepared, "isc_dsql_prepare", 1, status)) return status[1];
  }
  describe_into(da, *stmt);
  return succeed(status);
}

abi::ISC_STATUS isc_dsql_describe(abi::ISC_STATUS* status, abi::isc_stmt_handle* stmt,
                                  unsigned short, abi::XSQLDA* da) {
  // Recorded before the scripted failure, so every describe call is listed.
  g_state.described_slots.push_back(da->sqln);
  KESTRUNE_FAKE_FAIL_IF_SCRIPTED("isc_dsql_describe", describe);
  if (!is_live(*stmt, 's')) return fail_with(status, k_bad_handle);
  describe_into(da, *stmt);
  return succeed(status);
}

abi::ISC_STATUS isc_dsql_execute(abi::ISC_STATUS* status, abi::isc_tr_handle* tr,
                                 abi::isc_stmt_handle* stmt, unsigned short, const abi::XSQLDA*) {
  KESTRUNE_FAKE_FAIL_IF_SCRIPTED("isc_dsql_execute", execute);
  if (!is_live(*tr, 't') || !is_live(*stmt, 's')) return fail_with(status, k_bad_handle);
  if (State::Prepared* prepared = prepared_for(*stmt)) {
    if (statement_failure(*prepared, "isc_dsql_execute", ++prepared->executes, status))
      return status[1];
    // Each execute starts the statement's rows from the first again.
    prepared->next_row = 0;
    return succeed(status);
  }
  g_state.next_row = 0;
  return succeed(status);
}

abi::ISC_STATUS isc_dsql_fetch(abi::ISC_STATUS* status, abi::isc_stmt_handle* stmt, unsigned short,
                               const abi::XSQLDA* da) {
  KESTRUNE_FAKE_FAIL_IF_SCRIPTED("isc_dsql_fetch", fetch);
  // Runs with the 1-based fetch count before the handle check, so it sees failing fetches too.
  if (g_state.on_fetch) g_state.on_fetch(g_state.calls.fetch);
  if (!is_live(*stmt, 's')) return fail_with(status, k_bad_handle);
  State::Prepared* prepared = prepared_for(*stmt);
  if (prepared != nullptr &&
      statement_failure(*prepared, "isc_dsql_fetch", ++prepared->fetches, status)) {
    return status[1];
  }
  const auto& rows = prepared != nullptr ? prepared->script.rows : g_state.rows;
  std::size_t& next_row = prepared != nullptr ? prepared->next_row : g_state.next_row;
  // 100 with a clean status marks the end of rows, not a failure; fetching again keeps answering
  // 100.
  if (next_row >= rows.size()) {
    succeed(status);
    return 100;
  }
  write_row(da, rows[next_row++]);
  return succeed(status);
}

abi::ISC_STATUS isc_dsql_free_statement(abi::ISC_STATUS* status, abi::isc_stmt_handle* stmt,
                                        unsigned short option) {
  KESTRUNE_FAKE_FAIL_IF_SCRIPTED("isc_dsql_free_statement", free);
  // Kept because release_handle zeroes *stmt before the erase below.
  const std::uint32_t handle = *stmt;
  // Only DSQL_drop is accepted; any other option fails and leaves the handle live and counted.
  if (option != abi::DSQL_drop || !release_handle(*stmt, 's', g_state.open_statements)) {
    return fail_with(status, k_bad_handle);
  }
  g_state.prepared.erase(handle);
  return succeed(status);
}

abi::ISC_STATUS isc_service_attach(abi::ISC_STATUS* status, unsigned short length, const char* name,
                                   abi::isc_svc_handle* svc, unsigned short spb_length,
                                   const char* spb) {
  g_state.service_name.assign(name, length);
  g_state.spb.assign(spb, spb_length);
  KESTRUNE_FAKE_FAIL_IF_SCRIPTED("isc_service_attach", service_attach);
  if (*svc != 0) return fail_with(status, k_bad_handle);
  *svc = take_handle('v', g_state.open_services);
  return succeed(status);
}

abi::ISC_STATUS isc_service_detach(abi::ISC_STATUS* status, abi::isc_svc_handle* svc) {
  KESTRUNE_FAKE_FAIL_IF_SCRIPTED("isc_service_detach", service_detach);
  if (!release_handle(*svc, 'v', g_state.open_services)) return fail_with(status, k_bad_handle);
  // Runs only after a successful release.
  if (g_state.on_service_detach) g_state.on_service_detach();
  return succeed(status);
}

abi::ISC_STATUS isc_service_start(abi::ISC_STATUS* status, abi::isc_svc_handle* svc,
                                  abi::isc_resv_handle*, unsigned short length, const char* spb) {
  g_state.start.assign(spb, length);
  KESTRUNE_FAKE_FAIL_IF_SCRIPTED("isc_service_start", service_start);
  if (!is_live(*svc, 'v')) return fail_with(status, k_bad_handle);
  // The queue is replaced only when the start gets past the scripted failure and the handle check.
  if (g_state.replies_for_start) g_state.replies = g_state.replies_for_start(g_state.start);
  if (g_state.on_service_start) g_state.on_service_start();
  return succeed(status);
}

// Whether the send items of a service query bound its wait.
bool bounds_the_wait(std::string_view items) {
  // Each item is one byte, then a 2-byte little-endian length, then that many bytes. Example: an
  // item with length bytes 2, 0 is skipped by 5 bytes to the next. The walk stops at isc_info_end
  // or when fewer than 3 bytes remain.
  for (std::size_t at = 0; at + 3 <= items.size();) {
    const auto item = static_cast<std::uint8_t>(items[at]);
    if (item == abi::isc_info_end) return false;
    if (item == abi::isc_info_svc_timeout) return true;
    at += 3 + (static_cast<std::uint8_t>(items[at + 1]) |
               static_cast<std::size_t>(static_cast<std::uint8_t>(items[at + 2])) << 8);
  }
  return false;
}

abi::ISC_STATUS isc_service_query(abi::ISC_STATUS* status, abi::isc_svc_handle* svc,
                                  abi::isc_resv_handle*, unsigned short items_length,
                                  const char* items, unsigned short, const char*,
                                  unsigned short reply_length, char* reply) {
  g_state.query_items.emplace_back(items, items_length);
  KESTRUNE_FAKE_FAIL_IF_SCRIPTED("isc_service_query", service_query);
  if (!is_live(*svc, 'v')) return fail_with(status, k_bad_handle);
  if (g_state.on_service_query) g_state.on_service_query(g_state.calls.service_query);
  // A lone isc_info_end is the answer once the scripted replies run out.
  std::string next(1, static_cast<char>(abi::isc_info_end));
  if (g_state.service_never_finishes) {
    // back() is this call's send items, pushed at the top.
    if (!bounds_the_wait(g_state.query_items.back())) {
      write_failure(
          kestrune::fake::failing(335544344, {"query without a wait bound: held for ever"}),
          status);
      return status[1];
    }
    // No text, then the timeout, as the engine answers a wait that ran out.
    next = {static_cast<char>(abi::isc_info_svc_to_eof), 0, 0,
            static_cast<char>(abi::isc_info_svc_timeout), static_cast<char>(abi::isc_info_end)};
  } else if (!g_state.replies.empty()) {
    next = std::move(g_state.replies.front());
    g_state.replies.pop_front();
  }
  // A reply longer than reply_length is cut; bytes of the buffer past the reply keep what they
  // held.
  std::memcpy(reply, next.data(), std::min<std::size_t>(next.size(), reply_length));
  return succeed(status);
}

#ifdef KESTRUNE_FAKE_WITH_BLOB_CALLS
constexpr abi::ISC_STATUS k_bad_blob_id = 335544329;  // isc_bad_segstr_id

abi::ISC_STATUS isc_open_blob2(abi::ISC_STATUS* status, abi::isc_db_handle* db,
                               abi::isc_tr_handle* tr, abi::isc_blob_handle* blob,
                               abi::ISC_QUAD* id, abi::ISC_USHORT bpb_length,
                               const unsigned char* bpb) {
  KESTRUNE_FAKE_FAIL_IF_SCRIPTED("isc_open_blob2", open_blob);
  // A nonzero handle, or a database or transaction that is not live, fails with k_bad_handle and
  // takes no handle.
  if (!is_live(*db, 'd') || !is_live(*tr, 't') || *blob != 0)
    return fail_with(status, k_bad_handle);
  // The 8 bytes of the id are the key into `blobs`.
  const auto stored = g_state.blobs.find(std::string(reinterpret_cast<const char*>(id), 8));
  if (stored == g_state.blobs.end()) return fail_with(status, k_bad_blob_id);
  // The parameter buffer is recorded only for a BLOB that opens.
  g_state.blob_bpbs.emplace_back(reinterpret_cast<const char*>(bpb), bpb_length);
  *blob = take_handle('b', g_state.open_blobs);
  g_state.blob_readings[*blob] = {.segments = stored->second, .segment = 0, .offset = 0};
  return succeed(status);
}

// A whole segment that fits answers 0, a part of one isc_segment, the end
// isc_segstr_eof, as the real library does.
abi::ISC_STATUS isc_get_segment(abi::ISC_STATUS* status, abi::isc_blob_handle* blob,
                                unsigned short* length, unsigned short buffer_length,
                                char* buffer) {
  KESTRUNE_FAKE_FAIL_IF_SCRIPTED("isc_get_segment", get_segment);
  const auto open = g_state.blob_readings.find(*blob);
  if (open == g_state.blob_readings.end()) return fail_with(status, k_bad_handle);
  State::BlobReading& reading = open->second;
  *length = 0;
  // Past the last segment every call answers isc_segstr_eof with *length 0.
  if (reading.segment == reading.segments.size()) {
    std::fill(status, status + abi::ISC_STATUS_LENGTH, 0);
    status[0] = 1;
    status[1] = abi::isc_segstr_eof;
    return abi::isc_segstr_eof;
  }
  const std::string& segment = reading.segments[reading.segment];
  // A segment larger than the buffer comes in pieces. Example: 10 bytes with a buffer of 4 give 4
  // and 4 with isc_segment, then 2 with 0, which moves on to the next segment.
  const std::size_t given = std::min<std::size_t>(segment.size() - reading.offset, buffer_length);
  std::memcpy(buffer, segment.data() + reading.offset, given);
  *length = static_cast<unsigned short>(given);
  g_state.blob_bytes_read += given;
  reading.offset += given;
  if (reading.offset < segment.size()) {
    std::fill(status, status + abi::ISC_STATUS_LENGTH, 0);
    status[0] = 1;
    status[1] = abi::isc_segment;
    return abi::isc_segment;
  }
  ++reading.segment;
  reading.offset = 0;
  return succeed(status);
}

abi::ISC_STATUS isc_close_blob(abi::ISC_STATUS* status, abi::isc_blob_handle* blob) {
  KESTRUNE_FAKE_FAIL_IF_SCRIPTED("isc_close_blob", close_blob);
  // Kept because release_handle zeroes *blob.
  const std::uint32_t handle = *blob;
  if (!release_handle(*blob, 'b', g_state.open_blobs)) return fail_with(status, k_bad_handle);
  g_state.blob_readings.erase(handle);
  return succeed(status);
}
#endif

#ifndef KESTRUNE_FAKE_WITHOUT_INTERPRET
abi::ISC_LONG fb_interpret(char* buffer, unsigned int size, const abi::ISC_STATUS** cursor) {
  ++g_state.calls.interpret;
  const abi::ISC_STATUS* p = *cursor;
  // Only the start of a vector holds 1 there; later words carry an id of at least 1 above the low
  // byte, so they are at least 256 and are read where the cursor points.
  if (p[0] == 1) p += 2;  // past the code, onto the first message word
  const abi::ISC_STATUS word = *p;
  const auto id = static_cast<std::size_t>(word >> 8);
  // A 0 word ends the messages; an id not given out by write_failure also returns 0 and leaves the
  // cursor where it was.
  if (word == 0 || id == 0 || id > g_state.written_failures.size()) return 0;
  const Failure& failure = g_state.written_failures[id - 1];
  const std::string& message = failure.messages[static_cast<std::size_t>(word & 0xFF)];
  // The message is cut to `size` and no terminating zero is written.
  const std::size_t written = std::min<std::size_t>(message.size(), size);
  std::memcpy(buffer, message.data(), written);
  *cursor = p + 1;
  // `claimed_length` replaces the true length in the return value only; the bytes copied stay as
  // counted above.
  return failure.claimed_length.value_or(static_cast<abi::ISC_LONG>(written));
}
#endif

}  // extern "C"
