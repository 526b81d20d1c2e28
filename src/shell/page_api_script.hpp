#pragma once

#include <string_view>

namespace kestrune::shell {

// Name of the script-message channel the page API talks through.
inline constexpr std::string_view k_bridge_channel = "kestrune";

// Name of the page function native code calls to deliver an event.
inline constexpr std::string_view k_event_delivery = "__kestruneDeliver";

// Injected at document start into the top frame, before the page's own script:
// defines window.shell and gives the drag-region attribute its meaning.
std::string_view page_api_script();

}  // namespace kestrune::shell
