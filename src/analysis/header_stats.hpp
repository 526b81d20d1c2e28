#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/records.hpp"

namespace kestrune::analysis {

// The (key, value) pairs of the header-page statistics, in line order: the
// indented lines of the block under "Database header page information:", up
// to the next line at the margin. Lines that fit neither the tab-separated
// form nor the blank-separated one are skipped; a text without that title
// gives none. Never fails.
std::vector<HeaderEntry> parse_header(std::string_view text);

// The value of the first entry whose key is exactly `key`, read as an
// unsigned 64-bit number; none when there is no such entry or its value is
// not such a number (later entries with the same key are not consulted).
std::optional<std::uint64_t> header_value(const std::vector<HeaderEntry>& entries,
                                          std::string_view key);

}  // namespace kestrune::analysis
