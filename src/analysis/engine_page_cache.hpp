#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "analysis/header_page.hpp"

namespace kestrune::analysis {

// Refuses a database whose header asks the embedded engine for a page cache
// that `machine_memory` bytes cannot hold. The engine builds a descriptor for
// every buffer the header asks for before it reads a page, and a run that
// reads the whole database then fills a buffer with each of its pages, up to
// that count; past the machine's memory it grows until the system stops it.
// `database_bytes` is the size of all the database's files. Fails with
// "{path}: …", naming the field, both sizes and what to do instead.
std::expected<void, std::string> check_engine_page_cache(const std::string& path,
                                                         const HeaderFields& fields,
                                                         std::uint64_t database_bytes,
                                                         std::uint64_t machine_memory);

}  // namespace kestrune::analysis
