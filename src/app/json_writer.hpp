#pragma once

// The value forms every JSON text of the program shares, so that the report
// and the progress payload read alike. Each call appends one value to `out`.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune::app {

// Quoted; \" and \\ escaped, U+0008, U+0009, U+000A, U+000C and U+000D as
// \b \t \n \f \r, the other control characters as \u00xx with lowercase hex.
// Every other byte is copied unchanged: the text is expected to be UTF-8
// already and is not checked.
void append_json_string(std::string& out, std::string_view text);

// The shortest digits that read back as the same double. Decimal notation
// with at least one digit after the point from 1e-5 up to below 1e16 (12.0,
// 0.00001, 1000000000000000.0), scientific outside it (1e+16, 1.5e-7);
// zero is 0.0 or -0.0; NaN and the infinities are null.
void append_json_f64(std::string& out, double value);

void append_json_u64(std::string& out, std::uint64_t value);

void append_json_bool(std::string& out, bool value);

void append_json_null(std::string& out);

}  // namespace kestrune::app
