#pragma once

#include <string>
#include <vector>

#include "analysis/records.hpp"

namespace kestrune::analysis {

// The advice texts of one analysis, from the report built so far (all but
// its findings and elapsed time) and the columns its BLOB work skipped: first
// one per skipped column, naming it, its step and the reason; then in rule
// order: free space, BLOB pages, index weight and BLOB efficiency (these four
// only with a census; the efficiency not when a column of the BLOB
// measurement was skipped, as its content would be partial), record versions,
// transaction gap, deep indexes on small pages, tables with many indexes,
// discard names, poorly filled tables, duplicate BLOB content. The report's
// page size is greater than 0. Never fails; an empty list when nothing fires.
std::vector<std::string> build_findings(const Report& report,
                                        const std::vector<SkippedColumn>& skipped);

}  // namespace kestrune::analysis
