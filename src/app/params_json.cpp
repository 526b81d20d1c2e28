/*
 * Reads the analysis parameters from JSON, either as an object keyed by field name or as an array
 * of exactly twelve values in k_fields order. Each field's member pointer, held in a variant,
 * picks by its type the read overload that checks the value. Every error names the field, what was
 * found as describe puts it, and what was expected. Unknown object keys are ignored, and fields of
 * plain string or bool type are required.
 */
#include "app/params_json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>
#include <variant>

#include "app/json_writer.hpp"
#include "shell/message_json.hpp"

namespace kestrune::app {

namespace {

using analysis::Params;
using nlohmann::json;

constexpr std::string_view k_expect_params = "struct Params";
constexpr std::string_view k_expect_params_array = "struct Params with 12 elements";
constexpr std::size_t k_field_count = 12;

// What a value is, in the words of the error texts: the type, and for a
// scalar its value.
std::string describe(const json& value) {
  // An integer that WideInteger::digits gives as text is shown by those digits; a string "a" shows
  // as string "a" with JSON escaping, and 2.5 as number 2.5.
  if (const auto wide = shell::WideInteger::digits(value)) return "integer " + *wide;
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "boolean true" : "boolean false";
    case json::value_t::number_integer:
      return fmt::format("integer {}", value.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return fmt::format("integer {}", value.get<std::uint64_t>());
    case json::value_t::number_float: {
      std::string text = "number ";
      append_json_f64(text, value.get<double>());
      return text;
    }
    case json::value_t::string: {
      std::string text = "string ";
      append_json_string(text, value.get_ref<const std::string&>());
      return text;
    }
    case json::value_t::array:
      return "array";
    case json::value_t::object:
      return "object";
    default:
      return "binary data";
  }
}

std::string invalid_type(std::string_view field, const json& found, std::string_view expected) {
  return fmt::format("invalid type for {}: found {}, expected {}", field, describe(found),
                     expected);
}

std::string invalid_value(std::string_view field, const json& found, std::string_view expected) {
  return fmt::format("invalid value for {}: found {}, expected {}", field, describe(found),
                     expected);
}

template <typename T>
using Read = std::expected<T, std::string>;

// The pointer argument is never read: its type alone selects the overload that matches the member
// being filled.
Read<std::string> read(std::string_view field, const json& value, std::string*) {
  if (!value.is_string()) return std::unexpected(invalid_type(field, value, "string"));
  return value.get<std::string>();
}

Read<bool> read(std::string_view field, const json& value, bool*) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(field, value, "boolean"));
  return value.get<bool>();
}

Read<std::optional<std::string>> read(std::string_view field, const json& value,
                                      std::optional<std::string>*) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) return std::unexpected(invalid_type(field, value, "string or null"));
  return value.get<std::string>();
}

Read<std::optional<double>> read(std::string_view field, const json& value,
                                 std::optional<double>*) {
  if (value.is_null()) return std::nullopt;
  // An integer beyond the 64-bit range is a number all the same.
  if (const auto wide = shell::WideInteger::digits(value)) return std::strtod(wide->c_str(), nullptr);
  if (!value.is_number()) return std::unexpected(invalid_type(field, value, "number or null"));
  return value.get<double>();
}

// Only numbers written as integers count: 3.0, 1e2 and -1e300 are the wrong
// type, a negative or too large integer the wrong value. An integer from 2^64
// is the wrong type for a field whose range is the whole 64 bits: none of its
// values is too large.
template <typename Unsigned>
Read<std::optional<Unsigned>> read(std::string_view field, const json& value,
                                   std::optional<Unsigned>*) {
  constexpr auto max = std::numeric_limits<Unsigned>::max();
  const auto expected = [] {
    return fmt::format("integer from 0 to {} or null", std::numeric_limits<Unsigned>::max());
  };
  if (value.is_null()) return std::nullopt;
  // A wide negative integer, or any wide one for a field narrower than 64 bits, is out of range;
  // for a 64-bit field a positive wide one is the wrong type.
  if (const auto wide = shell::WideInteger::digits(value)) {
    if (wide->starts_with('-') || max < std::numeric_limits<std::uint64_t>::max())
      return std::unexpected(invalid_value(field, value, expected()));
    return std::unexpected(invalid_type(field, value, expected()));
  }
  if (!value.is_number_integer()) return std::unexpected(invalid_type(field, value, expected()));
  // The sign test comes before get<std::uint64_t>, so -1 reports a wrong value instead of a huge
  // number; 4294967296 for a 32-bit field also fails here as too large.
  const bool negative = !value.is_number_unsigned() && value.get<std::int64_t>() < 0;
  if (negative || value.get<std::uint64_t>() > max) {
    return std::unexpected(invalid_value(field, value, expected()));
  }
  return static_cast<Unsigned>(value.get<std::uint64_t>());
}

using Member =
    std::variant<std::string Params::*, std::optional<std::string> Params::*, bool Params::*,
                 std::optional<std::uint64_t> Params::*, std::optional<double> Params::*,
                 std::optional<std::uint32_t> Params::*>;

struct Field {
  std::string_view name;
  Member member;
};

// Declaration order: the array form's positions and the order in which
// missing fields are looked for.
const std::array<Field, k_field_count> k_fields{{
    {"database", &Params::database},
    {"user", &Params::user},
    {"password", &Params::password},
    {"fbclient", &Params::fbclient},
    {"census", &Params::census},
    {"blobs", &Params::blobs},
    {"dupScan", &Params::dupScan},
    {"dupTop", &Params::dupTop},
    {"dupMinMb", &Params::dupMinMb},
    {"dupOffset", &Params::dupOffset},
    {"dupLength", &Params::dupLength},
    {"hostFile", &Params::hostFile},
}};

// Only plain string and bool members must appear; the optional ones stay empty when absent.
bool is_required(const Field& field) {
  return std::holds_alternative<std::string Params::*>(field.member) ||
         std::holds_alternative<bool Params::*>(field.member);
}

// Stores the field's value into `params`; on failure the error text.
std::optional<std::string> read_field(const Field& field, const json& value, Params& params) {
  // std::visit hands the lambda the member pointer with its real type, so read's overload and the
  // assignment both use that member's type.
  return std::visit(
      [&](auto member) -> std::optional<std::string> {
        auto result = read(field.name, value, &(params.*member));
        if (!result) return std::move(result.error());
        params.*member = std::move(*result);
        return std::nullopt;
      },
      field.member);
}

std::expected<Params, std::string> read_object(const json& object) {
  Params params;
  // `seen` marks each field read successfully, by its position in k_fields.
  std::array<bool, k_field_count> seen{};
  // The parsed object keeps its keys sorted by their bytes, which decides
  // which of several faults is reported.
  for (const auto& [key, value] : object.items()) {
    // Keys not named in k_fields are skipped without error.
    const auto field = std::ranges::find(k_fields, key, &Field::name);
    if (field == k_fields.end()) continue;
    // The first failing key in byte order wins, and any such failure is reported before a missing
    // field.
    if (auto error = read_field(*field, value, params)) return std::unexpected(*error);
    seen[static_cast<std::size_t>(field - k_fields.begin())] = true;
  }
  for (std::size_t i = 0; i < k_field_count; ++i) {
    // Missing fields are looked for in declaration order: without database and user the text is
    // "missing field database".
    if (!seen[i] && is_required(k_fields[i])) {
      return std::unexpected(fmt::format("missing field {}", k_fields[i].name));
    }
  }
  return params;
}

std::expected<Params, std::string> read_array(const json& array) {
  Params params;
  const std::size_t length = array.size();
  // The elements present are read before the length is checked, so a bad element among them is
  // reported as that field's error rather than as a short array.
  for (std::size_t i = 0; i < k_field_count && i < length; ++i) {
    if (auto error = read_field(k_fields[i], array[i], params)) return std::unexpected(*error);
  }
  // A short array's text names the expected struct and a long one only the count: 3 elements give
  // "found array of 3 elements, expected struct Params with 12 elements".
  if (length < k_field_count) {
    return std::unexpected(fmt::format("invalid length: found array of {} elements, expected {}",
                                       length, k_expect_params_array));
  }
  if (length > k_field_count) {
    return std::unexpected(fmt::format(
        "invalid length: found array of {} elements, expected {} elements", length, k_field_count));
  }
  return params;
}

}  // namespace

std::expected<Params, std::string> params_from_json(const json& value) {
  if (value.is_object()) return read_object(value);
  if (value.is_array()) return read_array(value);
  // Anything else, e.g. the string "x", fails as "invalid type: found string "x", expected struct
  // Params".
  return std::unexpected(
      fmt::format("invalid type: found {}, expected {}", describe(value), k_expect_params));
}

}  // namespace kestrune::app
