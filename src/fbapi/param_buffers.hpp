#pragma once

// The parameter buffers this program sends. Each fails only when a value is
// too long for its length field, with a text naming the value.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "fbapi/client_abi.hpp"

namespace kestrune::fbapi {

// Read-only, read-committed, record-version, waiting transaction.
inline constexpr std::array<char, 5> k_tpb = {abi::isc_tpb_version3, abi::isc_tpb_read,
                                              abi::isc_tpb_read_committed, abi::isc_tpb_rec_version,
                                              abi::isc_tpb_wait};

// Statistics options: the header page alone, or data and index pages with
// record versions.
inline constexpr std::uint32_t k_stats_header_options = abi::isc_spb_sts_hdr_pages;
inline constexpr std::uint32_t k_stats_full_options =
    abi::isc_spb_sts_data_pages | abi::isc_spb_sts_idx_pages | abi::isc_spb_sts_record_versions;

// Items sent with each statistics query: answer within a second even when the
// service has nothing new to say (isc_info_svc_timeout, a two-byte length and
// a four-byte number of seconds).
inline constexpr std::uint8_t k_stats_query_wait_seconds = 1;
inline constexpr std::array<char, 7> k_stats_query_items = {
    static_cast<char>(abi::isc_info_svc_timeout), 4, 0, k_stats_query_wait_seconds, 0, 0, 0};

// Database attachment: the mark that the file name and every text item are
// UTF-8 (not the process's character set), credentials, UTF8 connection
// character set, and no garbage collection, so reading rows never rewrites
// pages of the database.
std::expected<std::string, std::string> build_dpb(std::string_view user, std::string_view password);

// Services-manager attachment: the UTF-8 mark, which also covers the start
// buffers sent over it (the database path), and credentials.
std::expected<std::string, std::string> build_spb(std::string_view user, std::string_view password);

// Start of the statistics service for the database at `path`.
std::expected<std::string, std::string> build_stats_start(std::string_view path,
                                                          std::uint32_t options);

}  // namespace kestrune::fbapi
