#include "analysis/dup_sample_sql.hpp"

#include <fmt/format.h>

#include "fbapi/query.hpp"

namespace kestrune::analysis {

// The value is read as a binary BLOB, so positions and length count bytes in
// every character set (on a UTF8 text BLOB substring would count
// characters). Binary and single-byte values give the same bytes either way.
std::string substring_sample_sql(const BlobColumn& column, std::uint32_t start,
                                 std::uint32_t length) {
  return fmt::format(
      "select cast(octet_length({0}) as varchar(24)), cast(substring(cast({0} as blob sub_type "
      "binary) from {1} for {2}) as varchar({2}) character set octets) from {3} where {0} is not "
      "null",
      fbapi::quote_identifier(column.column), start, length, fbapi::quote_identifier(column.table));
}

// A text BLOB of another character set than the connection's would come as
// the id of a converted copy the engine makes per row; cast to binary, the id
// is the stored value's own.
std::string blob_id_sample_sql(const BlobColumn& column) {
  return fmt::format(
      "select cast(octet_length({0}) as varchar(24)), cast({0} as blob sub_type binary) from {1} "
      "where {0} is not null",
      fbapi::quote_identifier(column.column), fbapi::quote_identifier(column.table));
}

}  // namespace kestrune::analysis
