#pragma once

#include <cstdint>
#include <string>

#include "analysis/records.hpp"

namespace kestrune::analysis {

// The duplicate scan's two statements over one column's non-NULL values; both
// give each value's octet length as text first.

// Second, the slice from 1-based position `start` for `length` bytes as
// octets.
std::string substring_sample_sql(const BlobColumn& column, std::uint32_t start,
                                 std::uint32_t length);

// Second, the value's BLOB id, for reading the slice with the BLOB calls.
std::string blob_id_sample_sql(const BlobColumn& column);

}  // namespace kestrune::analysis
