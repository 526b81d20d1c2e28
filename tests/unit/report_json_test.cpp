/*
 * Pins report_to_json's exact output for an analysis Report in both JSON forms. server_report
 * fills only a few fields, and full_report fills every record kind; each is compared against a
 * literal. Absent optionals print as null, empty lists print as [], and keys keep a fixed order.
 * The pretty form indents by two spaces, and the compact form has no blanks between tokens.
 * without_layout derives the compact literal from the pretty one, and parsing both back with
 * nlohmann::json checks that they hold the same values.
 */
#include "app/report_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <string_view>

namespace kestrune::app {
namespace {

using namespace analysis;

// A database on a server, one header entry, nothing else found.
Report server_report() {
  Report r;
  // A raw literal, so each backslash here is one character; the JSON literals show it doubled.
  r.database = R"(servidor:C:\dados\banco.fdb)";
  r.pageSize = 8192;
  r.header = {{"Page size", "8192"}};
  r.elapsedMs = 1532;
  return r;
}

// fileSize, census and dup are left unset and come out as null; the empty lists come out as [] on
// one line.
constexpr std::string_view k_server_pretty = R"({
  "database": "servidor:C:\\dados\\banco.fdb",
  "fileSize": null,
  "pageSize": 8192,
  "header": [
    [
      "Page size",
      "8192"
    ]
  ],
  "census": null,
  "tables": [],
  "indexes": [],
  "blobs": [],
  "blobsMeasured": false,
  "dup": null,
  "findings": [],
  "elapsedMs": 1532
})";

// The same text as the pretty form with every line break, indentation and post-colon space
// removed.
constexpr std::string_view k_server_compact =
    R"({"database":"servidor:C:\\dados\\banco.fdb","fileSize":null,"pageSize":8192,)"
    R"("header":[["Page size","8192"]],"census":null,"tables":[],"indexes":[],"blobs":[],)"
    R"("blobsMeasured":false,"dup":null,"findings":[],"elapsedMs":1532})";

// Every record kind, with texts that need escapes and numbers in each form.
Report full_report() {
  Report r;
  r.database = "/data/x.fdb";
  r.fileSize = 1048576;
  r.pageSize = 4096;
  r.header = {{"Page size", "4096"}, {"Attributes", "force write"}};
  // Each row's pct is its pages over totalPages: 200 / 256 = 78.125 and 56 / 256 = 21.875. Its
  // bytes are pages × 4096 (819200 and 229376).
  r.census = Census{256,
                    {{"data", "Dados", 200, 819200, 78.125},
                     {"type_42", "Tipo 42", 56, 229376, 21.875}}};
  // The positional fields appear in the JSON in the order of the expected literal. totalBytes
  // 20480 is dataBytes 12288 + indexBytes 8192 + blobBytes 0; the name's quote is escaped and its
  // É is written as it is.
  r.tables = {{"TAB\"ÉLA", 10, 2, 1, 96.4, 3, 87, 1, 2, 0, 0, 0, 12288, 8192, 0, 20480}};
  // A dupPct of 0.0 is written as 0.0, while the NaN in the second index is written as null.
  r.indexes = {{"TAB\"ÉLA", "IDX\\1", 1, 2, 10, 0, 0, 8192, 0.0},
               {"T", "I", 2, 5, 4, 4, 3, 20480, std::numeric_limits<double>::quiet_NaN()}};
  r.blobs = {{"T", "B", 3, 36, 12.0}};
  r.blobsMeasured = true;
  // redundantBytes is the largest uint64 value and must appear as that exact integer, not as a
  // rounded double.
  r.dup = DupReport{{{"T.B", "U.C", 3, 3, 100.0, 18446744073709551615ull}}};
  // The tab must come out escaped as \t, and 1e16 stays part of a text, not a number.
  r.findings = {"linha\tdois", "1e16 = x"};
  r.elapsedMs = 0;
  return r;
}

// Whole doubles keep a decimal point (0.0, 12.0, 100.0) while integer fields have none, so the two
// kinds stay apart in the output.
constexpr std::string_view k_full_pretty = R"({
  "database": "/data/x.fdb",
  "fileSize": 1048576,
  "pageSize": 4096,
  "header": [
    [
      "Page size",
      "4096"
    ],
    [
      "Attributes",
      "force write"
    ]
  ],
  "census": {
    "totalPages": 256,
    "rows": [
      {
        "key": "data",
        "label": "Dados",
        "pages": 200,
        "bytes": 819200,
        "pct": 78.125
      },
      {
        "key": "type_42",
        "label": "Tipo 42",
        "pages": 56,
        "bytes": 229376,
        "pct": 21.875
      }
    ]
  },
  "tables": [
    {
      "name": "TAB\"ÉLA",
      "records": 10,
      "versions": 2,
      "maxVersions": 1,
      "avgRecord": 96.4,
      "dataPages": 3,
      "fill": 87,
      "indexCount": 1,
      "indexPages": 2,
      "blobPages": 0,
      "gstatBlobBytes": 0,
      "blobPayload": 0,
      "dataBytes": 12288,
      "indexBytes": 8192,
      "blobBytes": 0,
      "totalBytes": 20480
    }
  ],
  "indexes": [
    {
      "table": "TAB\"ÉLA",
      "name": "IDX\\1",
      "depth": 1,
      "leaf": 2,
      "nodes": 10,
      "dup": 0,
      "maxDup": 0,
      "bytes": 8192,
      "dupPct": 0.0
    },
    {
      "table": "T",
      "name": "I",
      "depth": 2,
      "leaf": 5,
      "nodes": 4,
      "dup": 4,
      "maxDup": 3,
      "bytes": 20480,
      "dupPct": null
    }
  ],
  "blobs": [
    {
      "table": "T",
      "column": "B",
      "count": 3,
      "bytes": 36,
      "avg": 12.0
    }
  ],
  "blobsMeasured": true,
  "dup": {
    "pairs": [
      {
        "column": "T.B",
        "alsoIn": "U.C",
        "matched": 3,
        "total": 3,
        "pct": 100.0,
        "redundantBytes": 18446744073709551615
      }
    ]
  },
  "findings": [
    "linha\tdois",
    "1e16 = x"
  ],
  "elapsedMs": 0
})";

// The compact form is the pretty one without its layout, for texts that hold
// no line break, no ": " and no run of blanks.
std::string without_layout(std::string_view pretty) {
  std::string out;
  for (std::size_t i = 0; i < pretty.size(); ++i) {
    // At a line break, the break and the indentation after it are dropped, so a bracket, a break
    // and four spaces before 1 become [1.
    if (pretty[i] == '\n') {
      while (i + 1 < pretty.size() && pretty[i + 1] == ' ') ++i;
    } else if (pretty.substr(i, 3) == "\": ") {
      // A key's colon loses the space after it: i moves past the quote and the colon here, and the
      // loop's ++i then skips the space.
      out += "\":";
      i += 2;
    } else {
      out += pretty[i];
    }
  }
  return out;
}

TEST(ReportToJson, ServerReportInBothForms) {
  EXPECT_EQ(report_to_json(server_report(), JsonForm::pretty), k_server_pretty);
  EXPECT_EQ(report_to_json(server_report(), JsonForm::compact), k_server_compact);
}

TEST(ReportToJson, EveryRecordInBothForms) {
  const Report report = full_report();
  const std::string pretty = report_to_json(report, JsonForm::pretty);
  EXPECT_EQ(pretty, k_full_pretty);
  const std::string compact = report_to_json(report, JsonForm::compact);
  EXPECT_EQ(compact, without_layout(k_full_pretty));
  // Both are JSON that reads back to the same values.
  EXPECT_EQ(nlohmann::json::parse(compact), nlohmann::json::parse(pretty));
  // The escaped quote and the É read back as the original name.
  EXPECT_EQ(nlohmann::json::parse(compact)["tables"][0]["name"], "TAB\"ÉLA");
}

TEST(ReportToJson, EmptyCensusAndDupArePresentObjects) {
  Report report = server_report();
  report.header.clear();
  // Census{} and DupReport{} are present but empty, so they print as objects holding zero and []
  // rather than as null.
  report.census = Census{};
  report.dup = DupReport{};
  report.blobsMeasured = true;
  EXPECT_EQ(report_to_json(report, JsonForm::pretty), R"({
  "database": "servidor:C:\\dados\\banco.fdb",
  "fileSize": null,
  "pageSize": 8192,
  "header": [],
  "census": {
    "totalPages": 0,
    "rows": []
  },
  "tables": [],
  "indexes": [],
  "blobs": [],
  "blobsMeasured": true,
  "dup": {
    "pairs": []
  },
  "findings": [],
  "elapsedMs": 1532
})");
  EXPECT_EQ(report_to_json(report, JsonForm::compact),
            R"({"database":"servidor:C:\\dados\\banco.fdb","fileSize":null,"pageSize":8192,)"
            R"("header":[],"census":{"totalPages":0,"rows":[]},"tables":[],"indexes":[],)"
            R"("blobs":[],"blobsMeasured":true,"dup":{"pairs":[]},"findings":[],"elapsedMs":1532})");
}

}  // namespace
}  // namespace kestrune::app
