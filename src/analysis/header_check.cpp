#include "analysis/header_check.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstddef>
#include <optional>

#include "analysis/database_files.hpp"
#include "platform/file_system.hpp"
#include "unicode/utf8_text.hpp"

namespace kestrune::analysis {
namespace {

using Refusal = std::unexpected<std::string>;
using Bytes = std::vector<std::byte>;

constexpr std::uint32_t k_no_page = 0xFFFFFFFF;

std::string unended_entries(const std::string& where, std::uint16_t end) {
  return fmt::format(
      "{}: as entradas variáveis não terminam no byte {}, onde o cabeçalho indica o seu fim", where,
      end);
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
// crash or load code from elsewhere. Every text names the field.
class HeaderCheck {
 public:
  HeaderCheck(HeaderFile first, const HeaderLayout& layout)
      : m_first(std::move(first)),
        m_layout(layout),
        m_page_size(header_fields(m_first.header).page_size) {}

  std::expected<std::vector<std::string>, std::string> run() {
    const HeaderFields fields = header_fields(m_first.header);
    const auto whole = check_first_page_inventory();
    if (!whole) return Refusal(whole.error());
    auto entries = first_file_entries();
    if (!entries) return Refusal(entries.error());
    if (*whole) {
      if (auto checked = check_page_list(fields.page_list); !checked)
        return Refusal(checked.error());
    }
    if (names_crypt_plugin(fields)) {
      // The engine loads a plugin of that name from its plugins folder, so a
      // name with a path in it would load a library from anywhere.
      const auto [name, ended] = crypt_plugin(m_first.header, m_layout);
      if (!ended || name.find('/') != std::string::npos)
        return Refusal(fmt::format(
            "{}: indica como plugin de criptografia \"{}\", que não é um nome de plugin", damaged(),
            unicode::utf8_lossy(name)));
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

  std::string beyond_the_end() const {
    const auto length = platform::file_length(m_first.path);
    return length ? fmt::format("o arquivo termina antes dela ({} bytes)", *length)
                  : std::string("o arquivo termina antes dela");
  }

  // Every page says which it is: a page size that is not the file's finds
  // something other than page 1, the first page inventory, right after the
  // header. Its number decides, since a type byte alone may be damaged.
  // False when the file ends before it: cut short, which the engine reports
  // as soon as it reads past the header.
  std::expected<bool, std::string> check_first_page_inventory() {
    const auto page = page_of_first_file(1, k_page_head_bytes);
    if (!page || page->size() < k_page_head_bytes) return false;
    const PageHead head = page_head(*page);
    if (head.number == 1) return true;
    return Refusal(fmt::format(
        "{}: indica page size {}, mas a página no byte {} diz ser a página {} (tipo {}), não a "
        "página 1, a primeira de inventário, que vem logo após o cabeçalho",
        damaged(), m_page_size, m_page_size, head.number, head.type));
  }

  // The entries of the first file's header page and of the header pages that
  // it chains when they overflow it; later entries replace earlier ones.
  std::expected<HeaderEntries, std::string> first_file_entries() {
    const std::string where = damaged();
    HeaderEntries all;
    std::vector<std::uint32_t> chained{0};
    Bytes page = m_first.header;
    for (;;) {
      const HeaderFields fields = header_fields(page);
      const HeaderEntries entries = header_entries(page, m_layout, fields.entries_end);
      if (!entries.ended)
        return Refusal(
            chained.size() == 1
                ? unended_entries(where, fields.entries_end)
                : fmt::format("{}: as entradas variáveis da página de cabeçalho {} não terminam "
                              "no byte {}, onde ela indica o seu fim",
                              where, chained.back(), fields.entries_end));
      if (entries.next_file) all.next_file = entries.next_file;
      if (entries.last_page) all.last_page = entries.last_page;
      const std::uint32_t next = fields.next_header;
      if (next == 0) return all;
      const std::string pointed =
          fmt::format("{}: indica a página {} como próxima página de cabeçalho, mas", where, next);
      if (std::ranges::find(chained, next) != chained.end())
        return Refusal(pointed + " ela já está na sequência de páginas de cabeçalho");
      auto next_page = page_of_first_file(next, m_page_size);
      if (!next_page || next_page->size() < m_page_size)
        return Refusal(fmt::format("{} {}", pointed, beyond_the_end()));
      if (const PageHead head = page_head(*next_page); head.type != k_header_page_type)
        return Refusal(fmt::format("{} ela é do tipo {}, não uma página de cabeçalho (tipo {})",
                                   pointed, head.type, k_header_page_type));
      chained.push_back(next);
      page = std::move(*next_page);
    }
  }

  // The engine finds the pages of every table through this list, starting at
  // the page the header names; another table's pointer page there leaves it
  // waiting on itself, a page past the file crashes it.
  std::expected<void, std::string> check_page_list(std::uint32_t number) {
    const std::string pointed = fmt::format(
        "{}: indica a página {} como primeira página de ponteiros da lista de páginas "
        "(RDB$PAGES), mas",
        damaged(), number);
    const auto page = page_of_first_file(number, k_pointer_head_bytes);
    if (!page || page->size() < k_pointer_head_bytes)
      return Refusal(fmt::format("{} {}", pointed, beyond_the_end()));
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

  // Each file's header names the next file and its own last page; the next
  // file starts on the page after it. A last page that does not move forward
  // takes the engine back to a file it has read, for ever.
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
      where = damaged_continuation(next);
      const HeaderFields fields = header_fields(continuation->header);
      if (fields.next_header != 0)
        return Refusal(fmt::format(
            "{}: indica a página {} como próxima página de cabeçalho, o que só o primeiro "
            "arquivo de uma base tem",
            where, fields.next_header));
      entries = header_entries(continuation->header, m_layout, fields.entries_end);
      if (!entries.ended) return Refusal(unended_entries(where, fields.entries_end));
    }
    return files;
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
