#pragma once

// The records that carry one analysis from its request to its result. Field
// names double as JSON keys and their order is the order they are written in,
// so neither may change.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrune::analysis {

struct Params {
  std::string database;
  std::string user;
  std::string password;
  std::optional<std::string> fbclient;
  bool census = false;
  bool blobs = false;
  bool dupScan = false;
  std::optional<std::uint64_t> dupTop;
  std::optional<double> dupMinMb;
  std::optional<std::uint32_t> dupOffset;
  std::optional<std::uint32_t> dupLength;
  std::optional<std::string> hostFile;
};

// Key first, then value; keys may repeat.
using HeaderEntry = std::pair<std::string, std::string>;

struct CensusRow {
  std::string key;
  std::string label;
  std::uint64_t pages = 0;
  std::uint64_t bytes = 0;
  double pct = 0.0;
};

struct Census {
  std::uint64_t totalPages = 0;
  std::vector<CensusRow> rows;
};

struct TableStats {
  std::string name;
  std::uint64_t records = 0;
  std::uint64_t versions = 0;
  std::uint64_t maxVersions = 0;
  double avgRecord = 0.0;
  std::uint64_t dataPages = 0;
  std::uint64_t fill = 0;
  std::uint64_t indexCount = 0;
  std::uint64_t indexPages = 0;
  std::uint64_t blobPages = 0;
  std::uint64_t gstatBlobBytes = 0;
  std::uint64_t blobPayload = 0;
  std::uint64_t dataBytes = 0;
  std::uint64_t indexBytes = 0;
  std::uint64_t blobBytes = 0;
  std::uint64_t totalBytes = 0;
  // Whether the statistics text gave the table's BLOB pages (the "Blobs:" line
  // of Firebird 3.0 and later). Decides how `blobBytes` is figured; not part
  // of the JSON form.
  bool blobPagesKnown = false;
  // The table's number in the statistics text ("NAME (N)"), by which the
  // database gives its whole name; not part of the JSON form.
  std::optional<std::uint64_t> relationId{};
};

struct IndexStats {
  std::string table;
  std::string name;
  std::uint64_t depth = 0;
  std::uint64_t leaf = 0;
  std::uint64_t nodes = 0;
  std::uint64_t dup = 0;
  std::uint64_t maxDup = 0;
  std::uint64_t bytes = 0;
  double dupPct = 0.0;
  // Its table's number and its own in the statistics text ("Index NAME (N)",
  // none when the tool cut the line short), by which the database gives the
  // whole names; not part of the JSON form.
  std::optional<std::uint64_t> relationId{};
  std::optional<std::uint64_t> indexId{};
};

struct BlobColumn {
  std::string table;
  std::string column;
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
  double avg = 0.0;
};

struct DupPair {
  std::string column;
  std::string alsoIn;
  std::uint64_t matched = 0;
  std::uint64_t total = 0;
  double pct = 0.0;
  std::uint64_t redundantBytes = 0;
};

struct DupReport {
  std::vector<DupPair> pairs;
};

// A column that one step could not read while the connection still
// answered: left out of that step's figures, and named in the findings.
// Not part of the report's JSON form.
enum class SkippedStep { blobs, duplicates };

struct SkippedColumn {
  std::string table;
  std::string column;
  SkippedStep step = SkippedStep::blobs;
  std::string reason;  // the failing statement's text, as the engine gave it
};

struct Report {
  std::string database;
  std::optional<std::uint64_t> fileSize;
  std::uint64_t pageSize = 0;
  std::vector<HeaderEntry> header;
  std::optional<Census> census;
  std::vector<TableStats> tables;
  std::vector<IndexStats> indexes;
  std::vector<BlobColumn> blobs;
  bool blobsMeasured = false;
  std::optional<DupReport> dup;
  std::vector<std::string> findings;
  std::uint64_t elapsedMs = 0;
};

}  // namespace kestrune::analysis
