#pragma once

// The reply loop of the statistics service, apart from the library so that
// it can be driven by hand-made replies.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace kestrune::fbapi {

inline constexpr std::size_t k_reply_size = 32000;
inline constexpr std::chrono::milliseconds k_not_ready_pause{50};

// What one reply held: the text bytes it added and the tag that ended the walk
// (none when the pieces ran exactly to the end of the buffer).
struct ReplyScan {
  std::size_t new_bytes = 0;
  std::optional<std::uint8_t> tag;
};

// Appends the reply's text pieces to `collected`. Fails when a piece's length
// or text would run past the end of the reply.
std::expected<ReplyScan, std::string> walk_reply(std::span<const char> reply,
                                                 std::string& collected);

// Fills the (cleared) reply buffer with the next reply, or fails with a text.
using ReplyQuery = std::function<std::expected<void, std::string>(std::span<char> reply)>;

// Waits between two queries while the service has nothing ready.
using Pause = std::function<void(std::chrono::milliseconds)>;

void sleep_pause(std::chrono::milliseconds duration);

// Told after every reply, error replies aside, how many text bytes have been
// received so far; answers whether to go on querying.
using ReplyWatcher = std::function<bool(std::size_t received)>;

// Whether the service may still run: false only once every thread its start
// left in this process has ended. An engine's service thread that fails past
// its last word ends without marking the service finished, and the engine
// then has the service "not ready" for ever.
using ServiceRuns = std::function<bool()>;

// Queries until the service has said everything and decodes the text. Fails
// with the query's text, "erro no retorno do service manager", "cancelado"
// when the watcher answers to stop, k_service_gone_text when a query made
// after the service stopped running still finds it unfinished, or a
// malformed-reply text; a failed run returns no partial text.
std::expected<std::string, std::string> collect_stats_text(const ReplyQuery& query,
                                                           const ServiceRuns& service_runs,
                                                           const ReplyWatcher& watcher,
                                                           const Pause& pause);

inline constexpr const char* k_service_gone_text =
    "o service manager encerrou as estatisticas sem conclui-las (veja o log do Firebird)";

}  // namespace kestrune::fbapi
