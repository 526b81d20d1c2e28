/*
 * Decides whether a call failed and turns its status vector into text. fb_interpret moves a cursor
 * through the vector and writes one message per call into a 1024-byte buffer. Each message is
 * decoded leniently as UTF-8, and the messages are joined.
 */
#include "fbapi/status.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vector>

#include "fbapi/fb_client.hpp"
#include "unicode/utf8_text.hpp"

namespace kestrune::fbapi {

bool call_failed(const StatusVector& status) { return status[0] == 1 && status[1] != 0; }

std::string status_text(const FbClient& client, const StatusVector& status) {
  constexpr std::size_t k_buffer_size = 1024;
  std::array<char, k_buffer_size> buffer{};
  const abi::ISC_STATUS* cursor = status.data();
  std::vector<std::string> lines;
  for (;;) {
    const abi::ISC_LONG length = client.fb_interpret(buffer.data(), k_buffer_size, &cursor);
    // Zero or less means the vector holds no further message.
    if (length <= 0) break;
    // A length above the buffer is reported rather than read past its end.
    if (static_cast<std::size_t>(length) > k_buffer_size) {
      return fmt::format(
          "resposta invalida da fbclient: fb_interpret informou uma mensagem de {} bytes "
          "(maximo {} bytes)",
          length, k_buffer_size);
    }
    lines.push_back(unicode::utf8_lossy(std::string_view(buffer.data(), length)));
  }
  // Word 1 holds the error code, for example "erro Firebird (codigo 335544344)".
  if (lines.empty()) return fmt::format("erro Firebird (codigo {})", status[1]);
  return fmt::format("{}", fmt::join(lines, " / "));
}

}  // namespace kestrune::fbapi
