#pragma once

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "fbapi/blob_slice.hpp"
#include "fbapi/client_abi.hpp"
#include "platform/shared_library.hpp"

namespace kestrune::fbapi {

using FbLibrary = platform::SharedLibrary;

// The loaded client library with the entry points we call, in resolution
// order. Dropping it releases the library; everything built on it (service
// attachments, connections) must be gone by then. A client that was put to use
// stays mapped with everything it loaded (the engine and its plugins) until
// the process ends: their threads and timers outlive the last handle.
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
  // Looked up besides the entry points above, never required.
  std::optional<BlobCalls> blob_calls;
  FbLibrary library;

  // Every entry point was found: the last one in resolution order was.
  bool resolved_in_full() const { return fb_interpret != nullptr; }
};

// The exported names of the entry points, in the order of the fields above.
inline constexpr std::array<const char*, 15> k_entry_point_names = {"isc_attach_database",
                                                                    "isc_detach_database",
                                                                    "isc_start_transaction",
                                                                    "isc_rollback_transaction",
                                                                    "isc_dsql_allocate_statement",
                                                                    "isc_dsql_prepare",
                                                                    "isc_dsql_describe",
                                                                    "isc_dsql_execute",
                                                                    "isc_dsql_fetch",
                                                                    "isc_dsql_free_statement",
                                                                    "isc_service_attach",
                                                                    "isc_service_detach",
                                                                    "isc_service_start",
                                                                    "isc_service_query",
                                                                    "fb_interpret"};

// Tries the candidates in order and keeps the first that loads and exports
// every entry point; a path (a candidate with a "/") that names a folder, a
// FIFO, a device or a link loop is passed over with what it is as its line.
// Fails when none loads, with one line per attempt.
std::expected<FbClient, std::string> load_fbclient(std::span<const std::string> candidates);

}  // namespace kestrune::fbapi
