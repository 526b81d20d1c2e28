/*
 * Parses services manager replies and runs the query loop that gathers statistics text. walk_reply
 * reads consecutive to_eof pieces, each a tag byte, a two-byte little-endian length and that many
 * text bytes. collect_stats_text queries into a cleared buffer, appending each reply's text, until
 * a reply brings no text and is neither truncated, not ready nor timed out.
 */
#include "fbapi/stats_reply.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "fbapi/client_abi.hpp"
#include "unicode/utf8_text.hpp"

namespace kestrune::fbapi {

std::expected<ReplyScan, std::string> walk_reply(std::span<const char> reply,
                                                 std::string& collected) {
  ReplyScan scan;
  std::size_t offset = 0;
  while (offset < reply.size() &&
         static_cast<std::uint8_t>(reply[offset]) == abi::isc_info_svc_to_eof) {
    // Three bytes are needed for the tag and both length bytes.
    if (reply.size() - offset < 3) {
      return std::unexpected(
          "resposta invalida do service manager: tamanho de um trecho passa do fim do buffer");
    }
    // Low byte first: bytes 0x10 and 0x02 give 0x0210, a 528-byte piece.
    const std::size_t length =
        static_cast<std::uint8_t>(reply[offset + 1]) |
        static_cast<std::size_t>(static_cast<std::uint8_t>(reply[offset + 2])) << 8;
    // The earlier check guarantees three bytes remain, so this subtraction cannot wrap.
    if (reply.size() - offset - 3 < length) {
      return std::unexpected(fmt::format(
          "resposta invalida do service manager: trecho de {} bytes passa do fim do buffer",
          length));
    }
    collected.append(reply.data() + offset + 3, length);
    scan.new_bytes += length;
    offset += 3 + length;
  }
  // A tag is left empty only when the pieces fill the buffer exactly.
  if (offset < reply.size()) scan.tag = static_cast<std::uint8_t>(reply[offset]);
  return scan;
}

void sleep_pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

std::expected<std::string, std::string> collect_stats_text(const ReplyQuery& query,
                                                           const ServiceRuns& service_runs,
                                                           const ReplyWatcher& watcher,
                                                           const Pause& pause) {
  std::vector<char> reply(k_reply_size);
  std::string collected;
  for (;;) {
    // Looked at before the query: a service that finishes marks itself so
    // before its thread ends, so a query made after that sees it finished.
    const bool may_still_run = service_runs();
    // Zeroing keeps bytes left over from a longer earlier reply from being read as this reply's
    // tag.
    std::ranges::fill(reply, 0);
    if (auto queried = query(reply); !queried) return std::unexpected(std::move(queried.error()));
    auto scan = walk_reply(reply, collected);
    if (!scan) return std::unexpected(std::move(scan.error()));
    if (scan->tag == abi::isc_info_error) {
      return std::unexpected("erro no retorno do service manager");
    }
    if (!watcher(collected.size())) return std::unexpected("cancelado");
    // While replies still bring text or report truncation, only the next reply can tell whether
    // the service is done.
    if (scan->tag == abi::isc_info_truncated || scan->new_bytes > 0) continue;
    const bool unfinished =
        scan->tag == abi::isc_info_data_not_ready || scan->tag == abi::isc_info_svc_timeout;
    // Judged with the answer taken before this query, so a finished service cannot be mistaken for
    // a lost one.
    if (unfinished && !may_still_run) return std::unexpected(k_service_gone_text);
    if (scan->tag == abi::isc_info_data_not_ready) {
      pause(k_not_ready_pause);
      continue;
    }
    if (scan->tag == abi::isc_info_svc_timeout) continue;
    // A reply with no new text and any other tag, or none, ends the run.
    return unicode::utf8_lossy(collected);
  }
}

}  // namespace kestrune::fbapi
