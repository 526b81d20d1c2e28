/*
 * Checks how params_from_json turns a parsed message into Params. It takes either an object with
 * keys matched exactly, or a twelve-element array in field order. Optional fields accept null as
 * unset, and integer fields must be written as integers and fall within their range. On bad input
 * it reports one fault, picked by a fixed order: keys in byte order for objects, elements in order
 * before length for arrays, and type or value faults before missing fields.
 */
#include "app/params_json.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "shell/message_json.hpp"

namespace kestrune::app {
namespace {

using analysis::Params;
using nlohmann::json;

// Ties the twelve fields in declaration order, the same order the array form uses, so two Params
// can be compared field by field with one EXPECT_EQ.
auto fields(const Params& p) {
  return std::tie(p.database, p.user, p.password, p.fbclient, p.census, p.blobs, p.dupScan,
                  p.dupTop, p.dupMinMb, p.dupOffset, p.dupLength, p.hostFile);
}

// What the page sends: seven keys, the five duplicate-scan and file keys left out.
Params page_params(std::optional<std::string> fbclient) {
  // Fields not set here keep Params' own defaults, which is what a message leaving them out, or
  // sending null, must produce.
  Params p;
  p.database = "srv:/data/x.fdb";
  p.user = "SYSDBA";
  p.password = "masterkey";
  p.fbclient = std::move(fbclient);
  p.census = true;
  p.blobs = false;
  p.dupScan = true;
  return p;
}

Params every_field() {
  // Each field is pushed to an edge: the name keeps its spaces, the texts are empty or hold a
  // quote, and the unsigned fields sit at 0 or at their 64-bit and 32-bit maxima.
  Params p;
  p.database = "  C:\\dados\\X.FDB ";
  p.user = "";
  p.password = "p\"w";
  p.fbclient = "";
  p.census = false;
  p.blobs = true;
  p.dupScan = false;
  p.dupTop = 18446744073709551615ull;
  p.dupMinMb = 0.5;
  p.dupOffset = 4294967295u;
  p.dupLength = 0;
  p.hostFile = "";
  return p;
}

Params with_min_mb(double mb) {
  Params p = page_params(std::nullopt);
  p.dupMinMb = mb;
  return p;
}

// These are the six required keys exactly as page_params sets them; fbclient is added only by the
// cases that need it.
constexpr std::string_view k_page_keys =
    R"("database":"srv:/data/x.fdb","user":"SYSDBA","password":"masterkey","census":true,"blobs":false,"dupScan":true)";

std::string page_object(std::string_view extra) {
  // Joins extra keys after the required ones with a comma, and leaves out the comma when there are
  // none.
  std::string text = "{" + std::string(k_page_keys);
  if (!extra.empty()) text += "," + std::string(extra);
  return text + "}";
}

TEST(ParamsFromJson, ReadsObjectAndArrayForms) {
  const struct {
    std::string input;
    Params expected;
  } cases[] = {
      {page_object(R"("fbclient":"C:\\fb\\fbclient.dll")"), page_params("C:\\fb\\fbclient.dll")},
      {page_object(R"("fbclient":null)"), page_params(std::nullopt)},
      {page_object(""), page_params(std::nullopt)},
      // Any order, unknown keys of any kind, keys differing only in case.
      {R"({"dupScan":true,"zz":[1,{"a":null}],"blobs":false,"Census":"x","census":true,)"
       R"("password":"masterkey","user":"SYSDBA","database":"srv:/data/x.fdb","":{}, "DATABASE":5})",
       page_params(std::nullopt)},
      {page_object(R"("dupMinMb":2)"), with_min_mb(2.0)},
      {page_object(R"("dupMinMb":-1)"), with_min_mb(-1.0)},
      {page_object(R"("dupMinMb":1e-3)"), with_min_mb(0.001)},
      {page_object(R"("dupMinMb":18446744073709551615)"), with_min_mb(18446744073709551616.0)},
      {page_object(R"("dupMinMb":-36893488147419103232)"), with_min_mb(-36893488147419103232.0)},
      {page_object(
           R"("dupTop":null,"dupMinMb":null,"dupOffset":null,"dupLength":null,"hostFile":null)"),
       page_params(std::nullopt)},
      {R"({"database":"  C:\\dados\\X.FDB ","user":"","password":"p\"w","fbclient":"",)"
       R"("census":false,"blobs":true,"dupScan":false,"dupTop":18446744073709551615,)"
       R"("dupMinMb":0.5,"dupOffset":4294967295,"dupLength":0,"hostFile":""})",
       every_field()},
      {R"(["  C:\\dados\\X.FDB ","","p\"w","",false,true,false,18446744073709551615,0.5,4294967295,0,""])",
       every_field()},
      {R"(["srv:/data/x.fdb","SYSDBA","masterkey",null,true,false,true,null,null,null,null,null])",
       page_params(std::nullopt)},
      {R"({"database":"srv:/data/x.fdb","user":"SYSDBA","password":"masterkey","census":true,)"
       R"("blobs":false,"dupScan":true,"dupTop":-0})",
       [] {
         Params p = page_params(std::nullopt);
         p.dupTop = 0;
         return p;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // Every input goes through the same reader the shell uses, so wide integers and the library's
    // number kinds reach params_from_json as they would at run time.
    const auto result = params_from_json(shell::parse_message_json(c.input));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(fields(*result), fields(c.expected));
  }
}

TEST(ParamsFromJson, ReportsTheFirstFault) {
  const struct {
    std::string input;
    std::string_view error;
  } cases[] = {
      // The whole argument.
      {"null", "invalid type: found null, expected struct Params"},
      {R"("x")", R"(invalid type: found string "x", expected struct Params)"},
      {"5", "invalid type: found integer 5, expected struct Params"},
      {"1.5", "invalid type: found number 1.5, expected struct Params"},
      {"true", "invalid type: found boolean true, expected struct Params"},
      // Texts and switches: no coercion, null is not a value.
      {page_object(R"("database":null)"), "invalid type for database: found null, expected string"},
      {R"({"user":7})", "invalid type for user: found integer 7, expected string"},
      {page_object(R"("fbclient":5)"),
       "invalid type for fbclient: found integer 5, expected string or null"},
      {page_object(R"("hostFile":false)"),
       "invalid type for hostFile: found boolean false, expected string or null"},
      {R"({"census":"true"})", R"(invalid type for census: found string "true", expected boolean)"},
      {R"({"census":1})", "invalid type for census: found integer 1, expected boolean"},
      {R"({"dupScan":null})", "invalid type for dupScan: found null, expected boolean"},
      {R"({"blobs":[]})", "invalid type for blobs: found array, expected boolean"},
      // Integers: written with a fraction or exponent is the wrong type,
      // out of range the wrong value.
      {page_object(R"("dupTop":3.0)"),
       "invalid type for dupTop: found number 3.0, expected integer from 0 to "
       "18446744073709551615 or null"},
      {page_object(R"("dupTop":1e2)"),
       "invalid type for dupTop: found number 100.0, expected integer from 0 to "
       "18446744073709551615 or null"},
      {page_object(R"("dupTop":"3")"),
       R"(invalid type for dupTop: found string "3", expected integer from 0 to )"
       "18446744073709551615 or null"},
      {page_object(R"("dupTop":-1)"),
       "invalid value for dupTop: found integer -1, expected integer from 0 to "
       "18446744073709551615 or null"},
      // Beyond the parser's 64-bit integers: told from fractions and exponents
      // by their spelling. A negative one is out of range; above 2^64 - 1 a
      // 64-bit field has no range to be out of, a 32-bit one has.
      {page_object(R"("dupTop":18446744073709551616)"),
       "invalid type for dupTop: found integer 18446744073709551616, expected integer from 0 "
       "to 18446744073709551615 or null"},
      {page_object(R"("dupTop":-9223372036854775809)"),
       "invalid value for dupTop: found integer -9223372036854775809, expected integer from 0 "
       "to 18446744073709551615 or null"},
      {page_object(R"("dupOffset":18446744073709551616)"),
       "invalid value for dupOffset: found integer 18446744073709551616, expected integer from 0 "
       "to 4294967295 or null"},
      {page_object(R"("dupTop":1.8446744073709552e19)"),
       "invalid type for dupTop: found number 1.8446744073709552e+19, expected integer from 0 "
       "to 18446744073709551615 or null"},
      {page_object(R"("dupOffset":-9223372036854775808)"),
       "invalid value for dupOffset: found integer -9223372036854775808, expected integer from 0 "
       "to 4294967295 or null"},
      {page_object(R"("dupLength":-1e300)"),
       "invalid type for dupLength: found number -1e+300, expected integer from 0 to 4294967295 "
       "or null"},
      {page_object(R"("dupTop":-1e300)"),
       "invalid type for dupTop: found number -1e+300, expected integer from 0 to "
       "18446744073709551615 or null"},
      {page_object(R"("dupOffset":4294967296)"),
       "invalid value for dupOffset: found integer 4294967296, expected integer from 0 to "
       "4294967295 or null"},
      {page_object(R"("dupLength":-1)"),
       "invalid value for dupLength: found integer -1, expected integer from 0 to 4294967295 "
       "or null"},
      {page_object(R"("dupLength":{})"),
       "invalid type for dupLength: found object, expected integer from 0 to 4294967295 or null"},
      {page_object(R"("dupMinMb":"2")"),
       R"(invalid type for dupMinMb: found string "2", expected number or null)"},
      // Several faults: keys are visited in byte order, not in the order
      // written, and a faulty value wins over a missing field.
      {R"({"user":1,"census":2})", "invalid type for census: found integer 2, expected boolean"},
      {R"({"dupTop":-1,"dupScan":1,"dupOffset":-1})",
       "invalid value for dupOffset: found integer -1, expected integer from 0 to 4294967295 "
       "or null"},
      {R"({"password":1,"dupTop":-1})",
       "invalid value for dupTop: found integer -1, expected integer from 0 to "
       "18446744073709551615 or null"},
      {R"({"database":"d","user":false,"password":"p","blobs":true,"dupScan":true})",
       "invalid type for user: found boolean false, expected string"},
      // Missing fields, first in declaration order.
      {"{}", "missing field database"},
      {R"({"database":"d","password":"p","census":true,"dupScan":true})", "missing field user"},
      {R"({"database":"d","user":"u","password":"p","census":true,"blobs":true})",
       "missing field dupScan"},
      {R"({"Database":"d","user":"u","password":"p","census":true,"blobs":true,"dupScan":true})",
       "missing field database"},
      // Array form: elements in order, then the length.
      {"[]", "invalid length: found array of 0 elements, expected struct Params with 12 elements"},
      {R"(["d","u","p",null,true,false,true,null,null,null,null])",
       "invalid length: found array of 11 elements, expected struct Params with 12 elements"},
      {R"(["d","u","p",null,1,false,true,null,null,null,null])",
       "invalid type for census: found integer 1, expected boolean"},
      {R"(["d","u","p",null,true,false,true,null,null,null,null,null,null])",
       "invalid length: found array of 13 elements, expected 12 elements"},
      {R"(["d","u","p",null,true,false,true,null,null,null,null,7,null])",
       "invalid type for hostFile: found integer 7, expected string or null"},
      {R"([null,"u"])", "invalid type for database: found null, expected string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto result = params_from_json(shell::parse_message_json(c.input));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
}

// Values built in code rather than parsed: a non-negative integer may be held
// as signed.
TEST(ParamsFromJson, AcceptsSignedHeldNonNegativeIntegers) {
  // Assigning std::int64_t stores a signed integer, unlike parsing, which stores non-negative
  // literals as unsigned; the range check must accept both.
  json value = json::parse(page_object(""));
  value["dupTop"] = std::int64_t{6};
  value["dupOffset"] = std::int64_t{4294967295};
  // 4294967296 is 2^32, one past the 32-bit maximum, so it is refused as a value even when held as
  // signed.
  value["dupLength"] = std::int64_t{4294967296};
  auto result = params_from_json(value);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            "invalid value for dupLength: found integer 4294967296, expected integer from 0 to "
            "4294967295 or null");
  // Only dupLength changes, so this shows that 6 and 4294967295 held as signed were accepted all
  // along.
  value["dupLength"] = std::int64_t{24};
  result = params_from_json(value);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->dupTop, 6u);
  EXPECT_EQ(result->dupOffset, 4294967295u);
  EXPECT_EQ(result->dupLength, 24u);
}

}  // namespace
}  // namespace kestrune::app
