#pragma once

#include <string>

#include "analysis/records.hpp"

namespace kestrune::app {

// Compact answers the page; pretty, indented by two blanks, is what a person
// reads on standard output.
enum class JsonForm { compact, pretty };

// Every key of every record in declaration order, absent values as null,
// nothing skipped. The text has no line break after its final bracket.
std::string report_to_json(const analysis::Report& report, JsonForm form);

}  // namespace kestrune::app
