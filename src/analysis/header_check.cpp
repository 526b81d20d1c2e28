#include "analysis/header_check.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstddef>
#include <optional>

#include "analysis/database_files.hpp"
#include "unicode/utf8_text.hpp"

namespace kestrune::analysis {
namespace {

using Refusal = std::unexpected<std::string>;
using Bytes = std::vector<std::byte>;

// The cache's reserved page number, which no page of a file has.
constexpr std::uint32_t k_no_page = 0xFFFFFFFF;
constexpr const char* k_no_such_page = "nenhuma página pode ter esse número";

// The engine reads the variable entries until it meets their end entry,
// past the page if it must.
std::string unended_entries(const std::string& where) {
  return where + ": as entradas variáveis não terminam dentro da página de cabeçalho";
}

// One file of the database with its header page, read at the database's page size.
struct HeaderFile {
  std::string path;
  platform::SequentialFile file;
  Bytes header;
};

// The header page of a continuation file; none when it cannot be read whole,
// which the engine reports by itself, naming the file.
std::optional<HeaderFile> open_header(const std::string& path, std::uint32_t page_size) {
  auto file = platform::SequentialFile::open(path);
  if (!file) return std::nullopt;
  auto header = platform::read_at(*file, 0, page_size);
  if (!header || header->size() < page_size) return std::nullopt;
  return HeaderFile{path, std::move(*file), std::move(*header)};
}

// What is checked of a database whose first file's header page has the
// layout of an on-disk structure read here: every field of it that the
// engine's header statistics or its attach follow before looking at it,
// where a damaged value would have them read for ever, wait on themselves,
// crash, load code from elsewhere or read another database's file as this
// one's. Every text names the field.
class HeaderCheck {
 public:
  HeaderCheck(HeaderFile first, const HeaderLayout& layout)
      : m_first(std::move(first)),
        m_layout(layout),
        m_page_size(header_fields(m_first.header).page_size) {}

  std::expected<std::vector<std::string>, std::string> run() {
    const HeaderFields fields = header_fields(m_first.header);
    if (auto checked = check_first_page_inventory(); !checked) return Refusal(checked.error());
    auto entries = first_file_entries();
    if (!entries) return Refusal(entries.error());
    if (auto checked = check_page_list(fields.page_list); !checked) return Refusal(checked.error());
    if (names_crypt_plugin(fields)) {
      if (auto checked = check_crypt_entries(fields); !checked) return Refusal(checked.error());
    }
    return continuation_files(std::move(*entries));
  }

 private:
  std::string damaged() const { return m_first.path + ": cabeçalho danificado"; }

  std::string damaged_continuation(const std::string& continuation) const {
    return fmt::format("{}: cabeçalho danificado do arquivo de continuação {}", m_first.path,
                       continuation);
  }

  std::optional<Bytes> page_of_first_file(std::uint32_t number, std::size_t size) {
    return platform::read_at(m_first.file, std::uint64_t{number} * m_page_size, size);
  }

  // A page size that is not the file's finds something other than page 1,
  // the first page inventory, right after the header. Every page says which
  // it is by its number and its type; either may be damaged alone in a file
  // the engine reads whole, so only a page where neither fits is refused. A
  // file that ends before it is cut short, which the engine reports as soon
  // as it reads past the header.
  std::expected<void, std::string> check_first_page_inventory() {
    const auto page = page_of_first_file(1, k_page_head_bytes);
    if (!page || page->size() < k_page_head_bytes) return {};
    const PageHead head = page_head(*page);
    if (head.number == 1 || head.type == k_page_inventory_type) return {};
    return Refusal(fmt::format(
        "{}: indica page size {}, mas a página no byte {} diz ser a página {} (tipo {}), não a "
        "página 1, a primeira de inventário, que vem logo após o cabeçalho",
        damaged(), m_page_size, m_page_size, head.number, head.type));
  }

  // The entries of the first file's header page and of the header pages that
  // it chains when they overflow it; later entries replace earlier ones. A
  // header page past the end of the file ends the list: the engine says so
  // when it reads there.
  std::expected<HeaderEntries, std::string> first_file_entries() {
    const std::string where = damaged();
    HeaderEntries all;
    std::vector<std::uint32_t> chained{0};
    Bytes page = m_first.header;
    for (;;) {
      const HeaderEntries entries = header_entries(page, m_layout);
      if (!entries.end_at)
        return Refusal(chained.size() == 1
                           ? unended_entries(where)
                           : fmt::format("{}: as entradas variáveis da página de cabeçalho {} não "
                                         "terminam dentro dela",
                                         where, chained.back()));
      if (entries.next_file) all.next_file = entries.next_file;
      if (entries.last_page) all.last_page = entries.last_page;
      const std::uint32_t next = header_fields(page).next_header;
      if (next == 0) return all;
      const std::string pointed =
          fmt::format("{}: indica a página {} como próxima página de cabeçalho, mas", where, next);
      if (next == k_no_page) return Refusal(fmt::format("{} {}", pointed, k_no_such_page));
      if (std::ranges::find(chained, next) != chained.end())
        return Refusal(pointed + " ela já está na sequência de páginas de cabeçalho");
      auto next_page = page_of_first_file(next, m_page_size);
      if (!next_page || next_page->size() < m_page_size) return all;
      if (const PageHead head = page_head(*next_page); head.type != k_header_page_type)
        return Refusal(fmt::format("{} ela é do tipo {}, não uma página de cabeçalho (tipo {})",
                                   pointed, head.type, k_header_page_type));
      chained.push_back(next);
      page = std::move(*next_page);
    }
  }

  // The engine finds the pages of every table through this list, starting at
  // the page the header names; another table's pointer page there leaves it
  // waiting on itself, and the cache's reserved number crashes it. A page
  // past the end of the file is the engine's to report, as for a file cut
  // short.
  std::expected<void, std::string> check_page_list(std::uint32_t number) {
    const std::string pointed = fmt::format(
        "{}: indica a página {} como primeira página de ponteiros da lista de páginas "
        "(RDB$PAGES), mas",
        damaged(), number);
    if (number == k_no_page) return Refusal(fmt::format("{} {}", pointed, k_no_such_page));
    const auto page = page_of_first_file(number, k_pointer_head_bytes);
    if (!page || page->size() < k_pointer_head_bytes) return {};
    const PointerHead head = pointer_head(*page);
    if (head.type != k_pointer_page_type)
      return Refusal(fmt::format("{} ela é do tipo {}, não uma página de ponteiros (tipo {})",
                                 pointed, head.type, k_pointer_page_type));
    if (head.table != 0)
      return Refusal(fmt::format(
          "{} ela é uma página de ponteiros da tabela {}, não da lista de páginas (tabela 0)",
          pointed, head.table));
    if (head.sequence != 0)
      return Refusal(fmt::format(
          "{} ela é a página de ponteiros nº {} da lista de páginas, não a primeira (nº 0)",
          pointed, head.sequence));
    return {};
  }

  // Of an encrypted database, or one being encrypted, the engine reads the
  // entries up to the end the header records, unbounded, and loads a plugin
  // of the name it finds from its plugins folder: a name with a path in it
  // would load a library from anywhere.
  std::expected<void, std::string> check_crypt_entries(const HeaderFields& fields) {
    if (header_entries(m_first.header, m_layout).end_at != fields.entries_end)
      return Refusal(fmt::format(
          "{}: as entradas variáveis não terminam no byte {}, onde o cabeçalho indica o seu fim",
          damaged(), fields.entries_end));
    const auto [name, ended] = crypt_plugin(m_first.header, m_layout);
    if (!ended || name.find('/') != std::string::npos)
      return Refusal(
          fmt::format("{}: indica como plugin de criptografia \"{}\", que não é um nome de plugin",
                      damaged(), unicode::utf8_lossy(name)));
    return {};
  }

  // Each file's header names the next file and its own last page; the next
  // file starts on the page after it. A last page that does not move forward
  // takes the engine back to a file it has read, for ever. Each continuation
  // file's header says which it is, its place in the chain and its first
  // page: the engine reads another database's file there as this one's.
  std::expected<std::vector<std::string>, std::string> continuation_files(HeaderEntries entries) {
    std::vector<std::string> files{m_first.path};
    std::string where = damaged();
    std::uint64_t first_page = 0;
    while (entries.next_file) {
      const std::string next = *entries.next_file;
      // Opened by the engine as the first file is, so refused for the same
      // reasons; the text names the database the user gave, since this name
      // comes from a header.
      if (auto refused = check_database_file(next); !refused)
        return Refusal(fmt::format("{}: arquivo de continuação indicado no cabeçalho: {}",
                                   m_first.path, refused.error()));
      if (!entries.last_page)
        return Refusal(
            fmt::format("{}: indica o arquivo de continuação {} sem a última página deste arquivo",
                        where, next));
      const std::uint32_t last_page = *entries.last_page;
      if (last_page < first_page || last_page == k_no_page)
        return Refusal(fmt::format(
            "{}: indica {} como última página deste arquivo, fora do intervalo possível ({} a {})",
            where, last_page, first_page, k_no_page - 1));
      files.push_back(next);
      first_page = std::uint64_t{last_page} + 1;
      const auto continuation = open_header(next, m_page_size);
      if (!continuation) break;
      const HeaderFields fields = header_fields(continuation->header);
      const std::uint32_t own_page = page_head(continuation->header).number;
      const auto place = static_cast<std::uint16_t>(files.size() - 1);
      if (fields.sequence != place || own_page != first_page)
        return Refusal(foreign_continuation(next, fields.sequence, own_page, place, first_page));
      where = damaged_continuation(next);
      if (fields.next_header != 0)
        return Refusal(fmt::format(
            "{}: indica a página {} como próxima página de cabeçalho, o que só o primeiro "
            "arquivo de uma base tem",
            where, fields.next_header));
      entries = header_entries(continuation->header, m_layout);
      if (!entries.end_at) return Refusal(unended_entries(where));
    }
    return files;
  }

  std::string foreign_continuation(const std::string& file, std::uint16_t says_place,
                                   std::uint32_t says_page, std::uint16_t place,
                                   std::uint64_t first_page) const {
    const std::string says = says_place == 0
                                 ? std::string("o primeiro arquivo de uma base")
                                 : fmt::format("o arquivo nº {} de uma base, a partir da página {}",
                                               says_place, says_page);
    return fmt::format(
        "{}: o arquivo de continuação {} não é desta base: o seu cabeçalho diz que ele é {}, mas "
        "aqui ele seria o nº {}, a partir da página {}",
        m_first.path, file, says, place, first_page);
  }

  HeaderFile m_first;
  HeaderLayout m_layout;
  std::uint32_t m_page_size;
};

}  // namespace

std::expected<std::vector<std::string>, std::string> check_header_fields(
    std::string path, platform::SequentialFile file, std::vector<std::byte> header,
    const HeaderLayout& layout) {
  return HeaderCheck(HeaderFile{std::move(path), std::move(file), std::move(header)}, layout).run();
}

}  // namespace kestrune::analysis
