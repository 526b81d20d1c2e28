#include "fbapi/blob_slice.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "fbapi/database.hpp"
#include "fbapi/status.hpp"

namespace kestrune::fbapi {
namespace {

// The stored bytes whatever the BLOB's type and character set: with no
// target type, the engine converts a text BLOB to the connection's set.
constexpr std::array<unsigned char, 4> k_stored_bytes_bpb = {
    abi::isc_bpb_version1, abi::isc_bpb_target_type, 1, abi::isc_blob_untyped};

// The most bytes asked for in one call; one call reaches the end of the usual
// slice near the start.
constexpr std::size_t k_chunk = 16 * 1024;

// An open BLOB, closed when the owner goes away; the close's outcome is not
// looked at.
class OpenBlob {
 public:
  explicit OpenBlob(const BlobCalls& calls) : m_calls(calls) {}
  OpenBlob(const OpenBlob&) = delete;
  OpenBlob& operator=(const OpenBlob&) = delete;
  ~OpenBlob() {
    if (m_handle == 0) return;
    StatusVector status{};
    m_calls.isc_close_blob(status.data(), &m_handle);
  }
  abi::isc_blob_handle* handle() { return &m_handle; }

 private:
  const BlobCalls& m_calls;
  abi::isc_blob_handle m_handle = 0;
};

}  // namespace

std::expected<std::string, std::string> read_blob_slice(
    DbConnection& connection, const BlobCalls& calls, std::string_view id, SliceBounds bounds,
    std::optional<std::uint64_t> stored_length) {
  const FbClient& client = connection.client();
  abi::ISC_QUAD quad{};
  if (id.size() != sizeof quad) {
    return std::unexpected("leitura de BLOB: resposta invalida da fbclient: identificador de " +
                           std::to_string(id.size()) + " bytes");
  }
  std::memcpy(&quad, id.data(), sizeof quad);
  OpenBlob blob(calls);
  StatusVector status{};
  calls.isc_open_blob2(
      status.data(), connection.database_handle(), connection.transaction_handle(), blob.handle(),
      &quad, static_cast<abi::ISC_USHORT>(k_stored_bytes_bpb.size()), k_stored_bytes_bpb.data());
  if (call_failed(status))
    return std::unexpected("leitura de BLOB: " + status_text(client, status));

  // The client library raises an exception inside for each answer that is
  // not 0 (part of a segment, the end), which costs more than the read
  // itself: with the length known, a value that fits the buffer is asked for
  // whole and its end is never asked for.
  std::uint64_t to_skip = bounds.start - std::uint64_t{1};
  std::uint64_t to_keep = bounds.length;
  std::uint64_t unread = stored_length.value_or(std::numeric_limits<std::uint64_t>::max());
  std::string slice;
  std::array<char, k_chunk> buffer;
  while (to_keep > 0 && unread > 0) {
    const std::uint64_t wanted =
        stored_length ? std::max(to_skip + to_keep, unread) : to_skip + to_keep;
    const auto asked = static_cast<unsigned short>(std::min<std::uint64_t>(wanted, buffer.size()));
    unsigned short got = 0;
    status = {};
    const abi::ISC_STATUS answer =
        calls.isc_get_segment(status.data(), blob.handle(), &got, asked, buffer.data());
    if (answer == abi::isc_segstr_eof) break;
    if (answer != 0 && answer != abi::isc_segment)
      return std::unexpected("leitura de BLOB: " + status_text(client, status));
    got = std::min(got, asked);
    unread -= std::min<std::uint64_t>(unread, got);
    const std::uint64_t skipped = std::min<std::uint64_t>(to_skip, got);
    to_skip -= skipped;
    const std::uint64_t kept = std::min<std::uint64_t>(to_keep, got - skipped);
    slice.append(buffer.data() + skipped, kept);
    to_keep -= kept;
  }
  return slice;
}

}  // namespace kestrune::fbapi
