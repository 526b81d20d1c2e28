#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "analysis/blob_columns.hpp"
#include "analysis/records.hpp"

namespace kestrune::analysis {

// Refuses a database whose header asks the embedded engine for more page
// buffers than `available_memory` bytes hold. At each attachment, the full
// statistics' too, the engine builds a descriptor for every buffer before
// it reads a page; a buffer's page takes memory only once a page is read
// into it, which the statistics never do (they read the file by their own
// means). Fails with "{path}: …", naming the field, both sizes and what to
// do instead.
std::expected<void, std::string> check_engine_page_cache(const std::string& path,
                                                         std::uint64_t page_buffers,
                                                         std::uint64_t available_memory);

// The pages that measuring the BLOB columns `listed` (those measure_blobs
// measures) reads through the engine's cache, as the statistics of `tables`
// count them: the data pages of their tables, each once, as a value's length
// stands in its header there; with the duplicate scan, which reads the
// values' first bytes, the tables' BLOB pages too. A table the statistics do
// not list counts nothing.
std::uint64_t pages_read_by_blob_work(const std::vector<BlobColumnRef>& listed,
                                      const std::vector<TableStats>& tables, bool dup_scan);

// Refuses reading `pages` pages of `page_size` bytes through the cache of an
// embedded engine that holds its buffers' descriptors already, when as many
// of them as the header's buffers hold need more than `available_memory`
// bytes: read pages stay in the cache until the attachment ends. Fails with
// "{path}: …", naming the field, both sizes and what to do instead.
std::expected<void, std::string> check_cache_filled_by_blob_work(const std::string& path,
                                                                 std::uint64_t page_buffers,
                                                                 std::uint64_t page_size,
                                                                 std::uint64_t pages, bool dup_scan,
                                                                 std::uint64_t available_memory);

}  // namespace kestrune::analysis
