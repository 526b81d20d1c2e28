#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/records.hpp"

namespace kestrune::analysis {

// The advice texts of one analysis: first one per skipped column, naming it,
// its step and the reason; then in rule order: free space, BLOB pages, index
// weight and BLOB efficiency (these four only with a census; the efficiency
// not when a column of the BLOB measurement was skipped, as its content would
// be partial), record versions, transaction gap, deep indexes on small pages,
// tables with many indexes, discard names, poorly filled tables, duplicate
// BLOB content. `page_size` is greater than 0. Never fails; an empty list when
// nothing fires.
std::vector<std::string> build_findings(
    const std::vector<HeaderEntry>& header, std::uint64_t page_size,
    const std::optional<Census>& census, const std::vector<TableStats>& tables,
    const std::vector<IndexStats>& indexes, const std::vector<BlobColumn>& blobs,
    const std::optional<DupReport>& dup, const std::vector<SkippedColumn>& skipped);

}  // namespace kestrune::analysis
