#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "fbapi/client_abi.hpp"
#include "platform/shared_library.hpp"

namespace kestrune::fbapi {

using FbLibrary = platform::SharedLibrary;

// The client library's calls that read a stored BLOB by its id. Not every
// client library need have them: without them nothing reads a BLOB this way.
struct BlobCalls {
  abi::isc_open_blob2_fn isc_open_blob2 = nullptr;
  abi::isc_get_segment_fn isc_get_segment = nullptr;
  abi::isc_close_blob_fn isc_close_blob = nullptr;
};

// The loaded client library with the entry points we call, filled from the
// table of entry_points(). Dropping it releases the library; everything built
// on it (service attachments, connections) must be gone by then. A client
// that was put to use stays mapped with everything it loaded (the engine and
// its plugins) until the process ends: their threads and timers outlive the
// last handle.
struct FbClient {
  explicit FbClient(FbLibrary library) : library(std::move(library)) {}
  FbClient(FbClient&&) noexcept = default;
  FbClient& operator=(FbClient&&) noexcept = default;
  FbClient(const FbClient&) = delete;
  FbClient& operator=(const FbClient&) = delete;
  ~FbClient();

  abi::isc_attach_database_fn isc_attach_database = nullptr;
  abi::isc_detach_database_fn isc_detach_database = nullptr;
  abi::isc_start_transaction_fn isc_start_transaction = nullptr;
  abi::isc_rollback_transaction_fn isc_rollback_transaction = nullptr;
  abi::isc_dsql_allocate_statement_fn isc_dsql_allocate_statement = nullptr;
  abi::isc_dsql_prepare_fn isc_dsql_prepare = nullptr;
  abi::isc_dsql_describe_fn isc_dsql_describe = nullptr;
  abi::isc_dsql_execute_fn isc_dsql_execute = nullptr;
  abi::isc_dsql_fetch_fn isc_dsql_fetch = nullptr;
  abi::isc_dsql_free_statement_fn isc_dsql_free_statement = nullptr;
  abi::isc_service_attach_fn isc_service_attach = nullptr;
  abi::isc_service_detach_fn isc_service_detach = nullptr;
  abi::isc_service_start_fn isc_service_start = nullptr;
  abi::isc_service_query_fn isc_service_query = nullptr;
  abi::fb_interpret_fn fb_interpret = nullptr;
  // Reached through blob_calls(), which gives them only all together.
  abi::isc_open_blob2_fn isc_open_blob2 = nullptr;
  abi::isc_get_segment_fn isc_get_segment = nullptr;
  abi::isc_close_blob_fn isc_close_blob = nullptr;
  FbLibrary library;

  // Every required entry point was found.
  bool resolved_in_full() const;

  // The BLOB calls, when the library exports all three.
  std::optional<BlobCalls> blob_calls() const;
};

// Which entry points a library must have to be used.
enum class EntryGroup {
  required,      // a missing one rejects the library
  blob_reading,  // looked up after the required ones; all or none
};

// One entry point: its exported name beside the field of FbClient it fills.
struct EntryPoint {
  const char* name;
  EntryGroup group;
  void (*fill)(FbClient& client, void* address);
  void* (*filled)(const FbClient& client);
};

// Every entry point in resolution order: the required ones, then the BLOB
// calls.
std::span<const EntryPoint> entry_points();

// Tries the candidates in order and keeps the first that loads and exports
// every required entry point; a path (a candidate with a "/") that names a
// folder, a FIFO, a device or a link loop is passed over with what it is as
// its line, and one that is no whole library for this machine (a cut copy)
// with the line of any file that does not load. Fails when none loads, with
// one line per attempt; a missing entry point's line is
// "{name} nao encontrado na fbclient: {lookup failure}".
std::expected<FbClient, std::string> load_fbclient(std::span<const std::string> candidates);

}  // namespace kestrune::fbapi
