/*
 * Maps a page type byte to a lookup key and a display label through one table indexed by that
 * byte. Bytes past the end of the table get generated names that carry the number.
 */
#include "analysis/page_types.hpp"

#include <fmt/core.h>

#include <array>
#include <string_view>

namespace kestrune::analysis {

namespace {

struct KnownType {
  std::string_view key;
  std::string_view label;
};

// Indexed by the type byte of Firebird's on-disk structure.
constexpr std::array<KnownType, 11> k_known_types{{
    {"free", "Livre / não alocada"},
    {"header", "Header"},
    {"pip", "PIP (page inventory)"},
    {"tip", "TIP (transaction inventory)"},
    {"pointer", "Pointer"},
    {"data", "Dados"},
    {"index_root", "Index root"},
    {"index", "Índice (b-tree)"},
    {"blob", "BLOB"},
    {"generator", "Generator"},
    {"scn", "SCN inventory"},
}};

}  // namespace

std::string page_type_key(std::uint8_t type) {
  // Types 0 to 10 come from the table; type 11 gives type_11 and the label Tipo 11 (desconhecido).
  if (type < k_known_types.size()) return std::string(k_known_types[type].key);
  return fmt::format("type_{}", unsigned{type});
}

std::string page_type_label(std::uint8_t type) {
  if (type < k_known_types.size()) return std::string(k_known_types[type].label);
  return fmt::format("Tipo {} (desconhecido)", unsigned{type});
}

}  // namespace kestrune::analysis
