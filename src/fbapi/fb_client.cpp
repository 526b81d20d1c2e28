#include "fbapi/fb_client.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "fbapi/engine_lifetime.hpp"
#include "platform/file_system.hpp"
#include "unicode/utf8_text.hpp"

namespace kestrune::fbapi {
namespace {

auto entry_point_slots(FbClient& client) {
  return std::tie(
      client.isc_attach_database, client.isc_detach_database, client.isc_start_transaction,
      client.isc_rollback_transaction, client.isc_dsql_allocate_statement, client.isc_dsql_prepare,
      client.isc_dsql_describe, client.isc_dsql_execute, client.isc_dsql_fetch,
      client.isc_dsql_free_statement, client.isc_service_attach, client.isc_service_detach,
      client.isc_service_start, client.isc_service_query, client.fb_interpret);
}

static_assert(std::tuple_size_v<decltype(entry_point_slots(std::declval<FbClient&>()))> ==
              k_entry_point_names.size());

template <typename Fn>
bool resolve_one(const FbLibrary& library, const char* name, Fn& slot,
                 std::optional<std::string>& failure) {
  auto address = library.symbol(name);
  if (!address) {
    failure = fmt::format("{} nao encontrado na fbclient: {}", name, address.error());
    return false;
  }
  slot = reinterpret_cast<Fn>(*address);
  return true;
}

// Resolves in table order and stops at the first missing name.
template <std::size_t... I>
std::optional<std::string> resolve_entry_points(FbClient& client, std::index_sequence<I...>) {
  auto slots = entry_point_slots(client);
  std::optional<std::string> failure;
  (resolve_one(client.library, k_entry_point_names[I], std::get<I>(slots), failure) && ...);
  return failure;
}

}  // namespace

FbClient::~FbClient() {
  // Resolved in full means it may have been used; a rejected candidate goes.
  if (!library.is_open() || !resolved_in_full()) return;
  library.keep_resident_with_later_libraries();
  end_engines_first_at_exit();
}

std::expected<FbClient, std::string> load_fbclient(std::span<const std::string> candidates) {
  std::vector<std::string> failures;
  for (const std::string& candidate : candidates) {
    // A bare name is the loader's to look for; a path is refused unless it
    // names a file, since loading a FIFO waits for ever.
    if (candidate.contains('/')) {
      if (auto refused = platform::refuse_other_than_file(candidate, "arquivo"); !refused) {
        failures.push_back(unicode::utf8_lossy(refused.error()));
        continue;
      }
    }
    auto library = FbLibrary::open(candidate);
    if (!library) {
      // The path is shown to the user; dlopen had its bytes as they are.
      failures.push_back(fmt::format("{}: {}", unicode::utf8_lossy(candidate), library.error()));
      continue;
    }
    FbClient client(std::move(*library));
    if (auto failure =
            resolve_entry_points(client, std::make_index_sequence<k_entry_point_names.size()>{})) {
      failures.push_back(std::move(*failure));
      continue;  // the client, and with it the library, is released here
    }
    client.blob_calls = find_blob_calls(client.library);
    hold_engine(client.library);
    return client;
  }
  return std::unexpected(fmt::format(
      "nao consegui carregar a fbclient.dll (a arquitetura precisa ser a mesma do programa):\n{}",
      fmt::join(failures, "\n")));
}

}  // namespace kestrune::fbapi
