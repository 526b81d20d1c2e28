#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "analysis/records.hpp"

namespace kestrune::analysis {

struct GstatStats {
  std::vector<TableStats> tables;
  std::vector<IndexStats> indexes;
};

// Tables and indexes of the full database statistics (data pages, index pages
// and record versions), in the order of the text, with their byte figures
// derived from `page_size` and their numbers in the text. Only the lines
// after "Analyzing database pages ..." are read: what comes before names
// files, and file names can look like anything. Names are kept whole, line
// breaks and all. Reads the forms that Firebird 2.5 and 3.0 or later print,
// with a decimal point or comma in the averages. Never fails: lines that fit
// no form, or come where their kind means nothing, are skipped.
GstatStats parse_gstat(std::string_view text, std::uint64_t page_size);

}  // namespace kestrune::analysis
