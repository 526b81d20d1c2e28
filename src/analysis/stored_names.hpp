#pragma once

#include <expected>
#include <string>
#include <vector>

#include "analysis/records.hpp"

namespace kestrune::fbapi {
class DbConnection;
}

namespace kestrune::analysis {

// Gives each table and index of the statistics the name the database stores
// under its numbers there, so that every name is the one SQL uses (the BLOB
// columns find their table by it) and a name that Firebird printed cut short
// is whole. A table or index whose number is not one of the tables the
// statistics list keeps the name from the text. Fails with the query's text.
std::expected<void, std::string> take_stored_names(fbapi::DbConnection& connection,
                                                   std::vector<TableStats>& tables,
                                                   std::vector<IndexStats>& indexes);

}  // namespace kestrune::analysis
