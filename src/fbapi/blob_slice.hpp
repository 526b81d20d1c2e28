#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "fbapi/fb_client.hpp"

namespace kestrune::fbapi {

class DbConnection;

// Where a slice of a value starts and how long it is at most: the bytes from
// position `start` (1 or more: the first byte is at 1) on, like SQL's
// substring of a binary BLOB.
struct SliceBounds {
  std::uint32_t start = 1;
  std::uint32_t length = 0;
};

// Reads the slice of the BLOB whose 8-byte id a statement returned, in the
// connection's transaction, as the bytes that are stored (a text BLOB is not
// converted to the connection's character set); shorter, or empty, where the
// value ends early. With the value's octet length (`stored_length`) it reads
// a value of up to 16 KiB in one call and stops at the value's end without
// asking for it; without it, it reads no further than the slice's last byte.
// Closes the BLOB on every path. Fails with "leitura de BLOB: …".
std::expected<std::string, std::string> read_blob_slice(
    DbConnection& connection, const BlobCalls& calls, std::string_view id, SliceBounds bounds,
    std::optional<std::uint64_t> stored_length = std::nullopt);

}  // namespace kestrune::fbapi
