#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "analysis/records.hpp"

namespace kestrune::app {

// Reads an object by key (unknown keys skipped) or an array of the 12 fields
// in declaration order, with no coercion between JSON types. Fails at the
// first faulty value (object keys visited in byte order), then at a wrong
// array length, then at the first missing required field in declaration
// order; the text names what was found and what was expected. An integer
// beyond the 64-bit range is told from a number written with a fraction or
// an exponent when `value` was read by shell::parse_message_json, which
// marks it as a shell::WideInteger.
std::expected<analysis::Params, std::string> params_from_json(const nlohmann::json& value);

}  // namespace kestrune::app
