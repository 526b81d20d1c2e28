#include "analysis/header_page.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::analysis {
namespace {

// A header page as the engine writes it: type 1, the page size at 16, the
// on-disk structure version at 18, the end of the variable entries at 66.
class HeaderPage {
 public:
  explicit HeaderPage(std::size_t size = 4096) : m_bytes(size) {
    if (size > 0) m_bytes[0] = std::byte{1};
  }
  HeaderPage& word(std::size_t at, std::uint16_t value) {
    m_bytes[at] = std::byte(value & 0xFF);
    m_bytes[at + 1] = std::byte(value >> 8);
    return *this;
  }
  HeaderPage& page_size(std::uint16_t value) { return word(16, value); }
  // Writes entries (type, text) from `at` and records where they end.
  HeaderPage& entries(std::uint16_t ods, std::size_t at,
                      const std::vector<std::pair<int, std::string>>& list) {
    word(18, ods);
    for (const auto& [type, text] : list) {
      m_bytes[at++] = std::byte(type);
      m_bytes[at++] = std::byte(text.size());
      for (const char c : text) m_bytes[at++] = std::byte(c);
    }
    m_bytes[at] = std::byte{0};
    return word(66, static_cast<std::uint16_t>(at));
  }
  std::vector<std::byte>& bytes() { return m_bytes; }

 private:
  std::vector<std::byte> m_bytes;
};

TEST(CheckHeaderPage, RefusesWhatTheEngineWouldSpinOn) {
  constexpr std::uint16_t k_ods12 = 0x800C;
  struct Case {
    const char* what;
    std::size_t file_bytes;
    std::uint16_t page_size;
    std::string refusal;  // empty: left to the engine
    std::byte page_type = std::byte{1};
    std::uint16_t ods = k_ods12;
    std::byte type_at_page_size = std::byte{2};  // written when the file reaches it
  };
  const auto odd = [](int page_size) {
    return "db.fdb: cabeçalho danificado: indica page size " + std::to_string(page_size) +
           ", que nenhuma versão do Firebird usa (1024 a 32768, potência de 2)";
  };
  const auto misplaced = [](int page_size, int type) {
    const std::string size = std::to_string(page_size);
    return "db.fdb: cabeçalho danificado: indica page size " + size + ", mas a página no byte " +
           size + " é do tipo " + std::to_string(type) +
           ", não a primeira página de inventário (tipo 2) que vem logo após o cabeçalho";
  };
  const std::string short_file = " bytes, menos que o cabeçalho de uma base Firebird (1024 bytes)";
  const std::vector<Case> cases = {
      {"4 KiB pages, then the page inventory", 8192, 4096, ""},
      {"32 KiB pages, then the page inventory", 65536, 32768, ""},
      {"1 KiB pages, then the page inventory", 2048, 1024, ""},
      {"the file ends with its header: the engine says so itself", 4096, 4096, ""},
      {"the file ends inside its header", 1024, 8192, ""},
      {"the file ends inside the page inventory", 8200, 8192, ""},
      {"page size 0", 4096, 0, odd(0)},
      {"page size 1", 4096, 1, odd(1)},
      {"page size 512", 4096, 512, odd(512)},
      {"page size 3000", 4096, 3000, odd(3000)},
      {"page size 65535", 4096, 65535, odd(65535)},
      {"page size 49152", 4096, 49152, odd(49152)},
      {"Firebird 4's structure", 4096, 3000, odd(3000), std::byte{1}, 0x800D},
      // The version word tells a header page whose type byte was damaged.
      {"type 0, page size 0", 8192, 0, odd(0), std::byte{0}},
      {"type 5, page size 1", 8192, 1, odd(1), std::byte{5}},
      {"type 5, page size 16", 8192, 16, odd(16), std::byte{5}},
      {"type 5, page size 3000", 8192, 3000, odd(3000), std::byte{5}},
      {"type 5 over a sound page size: the engine says so itself", 16384, 8192, "", std::byte{5}},
      // A page size that some version uses, but not this file's.
      {"8 KiB pages saying 16 KiB", 65536, 16384, misplaced(16384, 10), std::byte{1}, k_ods12,
       std::byte{10}},
      {"8 KiB pages saying 4 KiB: the middle of the header", 65536, 4096, misplaced(4096, 0),
       std::byte{1}, k_ods12, std::byte{0}},
      {"4 KiB pages saying 32 KiB", 65536, 32768, misplaced(32768, 5), std::byte{1}, k_ods12,
       std::byte{5}},
      {"type 0 and a misplaced page size", 65536, 8192, misplaced(8192, 7), std::byte{0}, k_ods12,
       std::byte{7}},
      {"no Firebird flag in the version", 4096, 3000, "", std::byte{1}, 12},
      {"no Firebird flag: the next page is not looked at", 65536, 16384, "", std::byte{1}, 12,
       std::byte{10}},
      {"no Firebird flag, as in a text file", 40960, 28265, "", std::byte{'l'}, 0x2061,
       std::byte{'e'}},
      {"1023 bytes", 1023, 8192, "db.fdb: o arquivo tem 1023" + short_file},
      {"100 bytes of text", 100, 28265, "db.fdb: o arquivo tem 100" + short_file, std::byte{'l'},
       0x2061},
      {"empty", 0, 0, "db.fdb: o arquivo tem 0" + short_file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeaderPage page(std::max<std::size_t>({c.file_bytes, c.page_size + 1u, 20}));
    page.page_size(c.page_size).word(18, c.ods).bytes()[0] = c.page_type;
    // Sizes below the smallest page would land among the header's own fields.
    if (c.page_size >= 1024) page.bytes()[c.page_size] = c.type_at_page_size;
    page.bytes().resize(c.file_bytes);
    const auto checked = check_header_page(page.bytes(), "db.fdb");
    if (c.refusal.empty()) {
      EXPECT_TRUE(checked) << checked.error();
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), c.refusal);
    }
  }
}

TEST(ContinuationFile, FoundOnlyInAHeaderPageOfAKnownLayout) {
  constexpr std::uint16_t k_ods12 = 0x800C;
  constexpr std::uint16_t k_ods13 = 0x800D;
  const std::string name = "/data/db.fdb2";
  const std::string last_page{'\xFA', 0, 0, 0};
  struct Case {
    const char* what;
    HeaderPage page;
    std::uint16_t ods;
    std::optional<std::string> found;
  };
  std::vector<Case> cases;
  cases.push_back({"Firebird 3", HeaderPage().entries(k_ods12, 132, {{2, name}, {3, last_page}}),
                   k_ods12, name});
  cases.push_back({"Firebird 4, after its database GUID",
                   HeaderPage().entries(k_ods13, 128, {{10, std::string(16, '\x97')}, {2, name}}),
                   k_ods13, name});
  cases.push_back({"continuation file's own header: its version field is not looked at",
                   HeaderPage().entries(0, 132, {{2, name}}), k_ods12, name});
  cases.push_back({"no continuation file", HeaderPage().entries(k_ods12, 132, {{4, "xxxx"}}),
                   k_ods12, std::nullopt});
  cases.push_back({"no entries", HeaderPage().entries(k_ods12, 132, {}), k_ods12, std::nullopt});
  cases.push_back(
      {"unknown layout", HeaderPage().entries(0x800B, 132, {{2, name}}), 0x800B, std::nullopt});
  HeaderPage not_header;
  not_header.entries(k_ods12, 132, {{2, name}}).bytes()[0] = std::byte{5};
  cases.push_back({"not a header page", not_header, k_ods12, std::nullopt});
  HeaderPage overrun;
  overrun.entries(k_ods12, 132, {{2, name}}).word(66, 140);
  cases.push_back({"entry runs past the recorded end", overrun, k_ods12, std::nullopt});
  HeaderPage beyond;
  beyond.entries(k_ods12, 132, {{2, name}}).word(66, 0xFFFF).bytes().resize(140);
  cases.push_back({"page cut short", beyond, k_ods12, std::nullopt});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(continuation_file(c.page.bytes(), c.ods), c.found);
  }
  HeaderPage first;
  first.entries(k_ods13, 128, {});
  EXPECT_EQ(ods_version(first.bytes()), k_ods13);
}

}  // namespace
}  // namespace kestrune::analysis
