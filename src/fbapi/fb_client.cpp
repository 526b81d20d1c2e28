#include "fbapi/fb_client.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "fbapi/engine_lifetime.hpp"
#include "platform/file_system.hpp"
#include "unicode/utf8_text.hpp"

namespace kestrune::fbapi {
namespace {

template <auto Field, typename Declared>
void fill(FbClient& client, void* address) {
  client.*Field = reinterpret_cast<Declared>(address);
}

template <auto Field>
void* filled(const FbClient& client) {
  return reinterpret_cast<void*>(client.*Field);
}

template <auto Field, typename Declared>
constexpr EntryPoint entry_point(const char* name, EntryGroup group) {
  static_assert(
      std::is_same_v<std::remove_cvref_t<decltype(std::declval<FbClient&>().*Field)>, Declared>,
      "the field's type is not the one its name is declared with");
  return {name, group, &fill<Field, Declared>, &filled<Field>};
}

// A row from one token: the exported name, the field it fills and the type
// the name is declared with (client_abi.hpp), so no row can name one entry
// point and fill another.
#define KESTRUNE_ENTRY_POINT(group, name) \
  entry_point<&FbClient::name, abi::name##_fn>(#name, EntryGroup::group)

constexpr std::array k_entry_points = {
    KESTRUNE_ENTRY_POINT(required, isc_attach_database),
    KESTRUNE_ENTRY_POINT(required, isc_detach_database),
    KESTRUNE_ENTRY_POINT(required, isc_start_transaction),
    KESTRUNE_ENTRY_POINT(required, isc_rollback_transaction),
    KESTRUNE_ENTRY_POINT(required, isc_dsql_allocate_statement),
    KESTRUNE_ENTRY_POINT(required, isc_dsql_prepare),
    KESTRUNE_ENTRY_POINT(required, isc_dsql_describe),
    KESTRUNE_ENTRY_POINT(required, isc_dsql_execute),
    KESTRUNE_ENTRY_POINT(required, isc_dsql_fetch),
    KESTRUNE_ENTRY_POINT(required, isc_dsql_free_statement),
    KESTRUNE_ENTRY_POINT(required, isc_service_attach),
    KESTRUNE_ENTRY_POINT(required, isc_service_detach),
    KESTRUNE_ENTRY_POINT(required, isc_service_start),
    KESTRUNE_ENTRY_POINT(required, isc_service_query),
    KESTRUNE_ENTRY_POINT(required, fb_interpret),
    KESTRUNE_ENTRY_POINT(blob_reading, isc_open_blob2),
    KESTRUNE_ENTRY_POINT(blob_reading, isc_get_segment),
    KESTRUNE_ENTRY_POINT(blob_reading, isc_close_blob),
};

#undef KESTRUNE_ENTRY_POINT

// Every field but the library has its row.
static_assert(sizeof(FbClient) == k_entry_points.size() * sizeof(void*) + sizeof(FbLibrary));

bool group_found(const FbClient& client, EntryGroup group) {
  return std::ranges::all_of(k_entry_points, [&](const EntryPoint& entry) {
    return entry.group != group || entry.filled(client) != nullptr;
  });
}

// Looks the names up in table order. A missing required one ends the lookup
// with its text; a missing one of another group leaves the rest of its group
// unlooked-for.
std::optional<std::string> resolve_entry_points(FbClient& client) {
  std::optional<EntryGroup> incomplete;
  for (const EntryPoint& entry : k_entry_points) {
    if (entry.group == incomplete) continue;
    auto address = client.library.symbol(entry.name);
    if (address) {
      entry.fill(client, *address);
    } else if (entry.group == EntryGroup::required) {
      return fmt::format("{} nao encontrado na fbclient: {}", entry.name, address.error());
    } else {
      incomplete = entry.group;
    }
  }
  return std::nullopt;
}

}  // namespace

std::span<const EntryPoint> entry_points() { return k_entry_points; }

bool FbClient::resolved_in_full() const { return group_found(*this, EntryGroup::required); }

std::optional<BlobCalls> FbClient::blob_calls() const {
  if (!group_found(*this, EntryGroup::blob_reading)) return std::nullopt;
  return BlobCalls{isc_open_blob2, isc_get_segment, isc_close_blob};
}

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
    if (auto failure = resolve_entry_points(client)) {
      failures.push_back(std::move(*failure));
      continue;  // the client, and with it the library, is released here
    }
    hold_engine(client.library);
    return client;
  }
  return std::unexpected(fmt::format(
      "nao consegui carregar a fbclient.dll (a arquitetura precisa ser a mesma do programa):\n{}",
      fmt::join(failures, "\n")));
}

}  // namespace kestrune::fbapi
