/*
 * Pins the key and label that each page type byte maps to.
 */
#include "analysis/page_types.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace kestrune::analysis {
namespace {

TEST(PageTypes, KeysAndLabelsByTypeByte) {
  struct Case {
    std::uint8_t type;
    const char* key;
    const char* label;
  };
  // Bytes 0 to 10 have their own key and label; any byte above 10, up to 255, gets the generated
  // key type_N and the label Tipo N (desconhecido).
  constexpr Case cases[] = {
      {0, "free", "Livre / não alocada"},
      {1, "header", "Header"},
      {2, "pip", "PIP (page inventory)"},
      {3, "tip", "TIP (transaction inventory)"},
      {4, "pointer", "Pointer"},
      {5, "data", "Dados"},
      {6, "index_root", "Index root"},
      {7, "index", "Índice (b-tree)"},
      {8, "blob", "BLOB"},
      {9, "generator", "Generator"},
      {10, "scn", "SCN inventory"},
      {11, "type_11", "Tipo 11 (desconhecido)"},
      {12, "type_12", "Tipo 12 (desconhecido)"},
      {200, "type_200", "Tipo 200 (desconhecido)"},
      {255, "type_255", "Tipo 255 (desconhecido)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(page_type_key(c.type), c.key);
    EXPECT_EQ(page_type_label(c.type), c.label);
  }
}

}  // namespace
}  // namespace kestrune::analysis
