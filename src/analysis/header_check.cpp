#include "analysis/header_check.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <ranges>
#include <span>

#include "analysis/database_files.hpp"
#include "platform/sequential_file.hpp"
#include "unicode/utf8_text.hpp"
#include "unicode/visible_text.hpp"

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

// One file of the database and where the engine finds its pages: the first
// file holds the pages from 0 on, a continuation file its own header page and
// then the pages from `first_page` on, up to the next file's first page.
struct ChainedFile {
  std::string path;
  std::optional<platform::SequentialFile> file;  // none: it cannot be opened here
  std::uint64_t first_page = 0;
  std::uint64_t header_pages = 0;  // ahead of its first page
};

// Whether a file name holds a control character and a colon together, which
// no engine writes: Firebird refuses a colon in the name of a file it adds
// (it would name a server), and a system whose paths hold one, as a drive,
// refuses control characters in names. Printed by the statistics, the lines
// of such a name would read as tables of their own.
bool is_name_no_engine_writes(const std::string& name) {
  const bool control = std::ranges::any_of(
      name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; });
  return control && name.find(':') != std::string::npos;
}

// What is checked of a database whose first file's header page has the
// layout of an on-disk structure read here: every field of it, and of the
// continuation files and pages it leads to, that the engine's header
// statistics or its attach follow before looking at it, where a damaged value
// would have them read for ever, wait on themselves, crash, load code from
// elsewhere or read another file's pages as this database's. Every text
// names the field and what it holds.
class HeaderCheck {
 public:
  HeaderCheck(std::string path, platform::SequentialFile file, Bytes header,
              const HeaderLayout& layout)
      : m_path(std::move(path)),
        m_header(std::move(header)),
        m_layout(layout),
        m_page_size(header_fields(m_header).page_size) {
    m_files.push_back({m_path, std::move(file), 0, 0});
  }

  std::expected<std::vector<std::string>, std::string> run() {
    const HeaderFields fields = header_fields(m_header);
    if (auto checked = check_first_page_inventory(); !checked) return Refusal(checked.error());
    auto entries = first_file_entries();
    if (!entries) return Refusal(entries.error());
    if (auto checked = check_names(*entries); !checked) return Refusal(checked.error());
    if (is_active_shadow(fields)) return Refusal(active_shadow(entries->root_file));
    if (auto checked = chain_files(std::move(*entries)); !checked) return Refusal(checked.error());
    if (auto checked = check_page_list(fields.page_list); !checked) return Refusal(checked.error());
    if (names_crypt_plugin(fields)) {
      if (auto checked = check_crypt_entries(fields); !checked) return Refusal(checked.error());
    }
    std::vector<std::string> paths;
    for (const ChainedFile& file : m_files) paths.push_back(file.path);
    return paths;
  }

 private:
  std::string damaged() const { return m_path + ": cabeçalho danificado"; }

  std::string damaged_continuation(const std::string& continuation) const {
    return fmt::format("{}: cabeçalho danificado do arquivo de continuação {}", m_path,
                       continuation);
  }

  // Bytes of the first file itself. While the engine reads the first file's
  // header pages, that file is all it knows of the database.
  std::optional<Bytes> page_of_first_file(std::uint32_t number, std::size_t size) {
    return platform::read_at(*m_files.front().file, std::uint64_t{number} * m_page_size, size);
  }

  // The first `size` bytes of page `number` of the database, from the file
  // that holds it; none past the end of that file, or where it cannot be read.
  std::optional<Bytes> database_page(std::uint64_t number, std::size_t size) {
    auto holder = std::ranges::find_if(m_files | std::views::reverse, [&](const ChainedFile& file) {
      return file.first_page <= number;
    });
    if (!holder->file) return std::nullopt;
    const std::uint64_t slot = number - holder->first_page + holder->header_pages;
    auto page = platform::read_at(*holder->file, slot * m_page_size, size);
    if (!page || page->size() < size) return std::nullopt;
    return page;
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
    Bytes page = m_header;
    for (;;) {
      const HeaderEntries entries = header_entries(page, m_layout);
      if (!entries.end_at)
        return Refusal(chained.size() == 1
                           ? unended_entries(where)
                           : fmt::format("{}: as entradas variáveis da página de cabeçalho {} não "
                                         "terminam dentro dela",
                                         where, chained.back()));
      if (entries.root_file) all.root_file = entries.root_file;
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

  std::expected<void, std::string> check_names(const HeaderEntries& entries) const {
    for (const auto& name : {entries.root_file, entries.next_file}) {
      if (name && is_name_no_engine_writes(*name))
        return Refusal(fmt::format(
            "{}: o cabeçalho nomeia o arquivo \"{}\", com caracteres de controle e dois-pontos, "
            "nome que o Firebird não cria e que as estatísticas imprimiriam como linhas de "
            "tabelas",
            m_path, unicode::visible_controls(*name)));
    }
    return {};
  }

  // The engine keeps a shadow as a copy of the database and writes to it
  // with every change, until the shadow is activated in the database's place.
  std::string active_shadow(const std::optional<std::string>& database) const {
    const std::string of =
        database ? fmt::format(" da base {}", unicode::visible_controls(*database)) : "";
    return fmt::format(
        "{}: é um arquivo de sombra (shadow) ativo{}, não uma base: o cabeçalho tem o atributo "
        "active shadow; informe a base, ou, se ela se perdeu, ative a sombra com gfix -activate",
        m_path, of);
  }

  // Each file's header names the next file and its own last page; the next
  // file starts on the page after it, whatever its own header says. A last
  // page that does not move forward takes the engine back to a file it has
  // read, for ever, and pages of a file past its last page are read from the
  // next file instead. A continuation file is read with the first file's
  // page size, and never told apart from another database's file by the
  // engine: what its header says of its pages is compared with where the
  // engine will look for them.
  std::expected<void, std::string> chain_files(HeaderEntries entries) {
    std::string where = damaged();
    while (entries.next_file) {
      const std::string next = *entries.next_file;
      // Opened by the engine as the first file is, so refused for the same
      // reasons; the text names the database the user gave, since this name
      // comes from a header.
      if (auto refused = check_database_file(next); !refused)
        return Refusal(fmt::format("{}: arquivo de continuação indicado no cabeçalho: {}", m_path,
                                   refused.error()));
      if (!entries.last_page)
        return Refusal(
            fmt::format("{}: indica o arquivo de continuação {} sem a última página deste arquivo",
                        where, next));
      const std::uint32_t last_page = *entries.last_page;
      const std::uint64_t first_page_before = m_files.back().first_page;
      if (last_page < first_page_before || last_page == k_no_page)
        return Refusal(fmt::format(
            "{}: indica {} como última página deste arquivo, fora do intervalo possível ({} a {})",
            where, last_page, first_page_before, k_no_page - 1));
      if (auto checked = check_no_pages_past(last_page, next); !checked) return checked;

      auto file = platform::SequentialFile::open(next);
      m_files.push_back({next, file ? std::optional(std::move(*file)) : std::nullopt,
                         std::uint64_t{last_page} + 1, 1});
      // What cannot be read here is the engine's to report, naming the file.
      auto header = read_continuation_header();
      if (!header) return Refusal(header.error());
      if (!*header) break;
      where = damaged_continuation(next);
      if (const std::uint32_t next_header = header_fields(**header).next_header; next_header != 0)
        return Refusal(fmt::format(
            "{}: indica a página {} como próxima página de cabeçalho, o que só o primeiro "
            "arquivo de uma base tem",
            where, next_header));
      entries = header_entries(**header, m_layout);
      if (!entries.end_at) return Refusal(unended_entries(where));
      if (auto checked = check_names(entries); !checked) return checked;
    }
    return {};
  }

  // The engine gives the file before `next` the pages up to `last_page` and
  // reads the next ones from `next`; no file that it made holds more.
  std::expected<void, std::string> check_no_pages_past(std::uint32_t last_page,
                                                       const std::string& next) const {
    const ChainedFile& file = m_files.back();
    const auto length = platform::file_length(file.path);
    if (!length) return {};
    const std::uint64_t slots = *length / m_page_size;
    if (slots <= file.header_pages) return {};
    const std::uint64_t highest = file.first_page + (slots - file.header_pages) - 1;
    if (highest <= last_page) return {};
    const std::string which = m_files.size() == 1
                                  ? std::string("este arquivo")
                                  : fmt::format("o arquivo de continuação {}", file.path);
    const std::uint64_t past = std::uint64_t{last_page} + 1;
    const std::string pages = past == highest ? fmt::format("a página {}", highest)
                                              : fmt::format("as páginas {} a {}", past, highest);
    return Refusal(fmt::format(
        "{}: {} vai até a página {}, mas o seu cabeçalho indica {} como a sua última página: o "
        "motor leria {} no arquivo seguinte, {}",
        m_path, which, highest, last_page, pages, next));
  }

  // The header page of the last continuation file found, checked against
  // where the engine will read its pages: none when it cannot be read whole.
  // The engine reads neither the page size nor the first page that the
  // header gives, and every file Firebird made has both right; where one of
  // them differs, the page after the header, read as the engine reads it,
  // shows whether the file's pages stand where the engine will look for
  // them, and only then the header alone is taken as damaged.
  std::expected<std::optional<Bytes>, std::string> read_continuation_header() {
    ChainedFile& continuation = m_files.back();
    if (!continuation.file) return std::nullopt;
    auto header = platform::read_at(*continuation.file, 0, k_header_read_bytes);
    if (!header || header->size() < k_header_read_bytes) return std::nullopt;
    const auto after = page_after_header(continuation);
    const bool in_place = after && after->number == continuation.first_page;
    if (const std::uint16_t page_size = header_fields(*header).page_size;
        page_size != m_page_size && !in_place)
      return Refusal(fmt::format(
          "{}: o arquivo de continuação {} tem page size {} no seu cabeçalho, e o primeiro "
          "arquivo, {}: o motor leria as páginas dele como de {} bytes",
          m_path, continuation.path, page_size, m_page_size, m_page_size));
    auto rest = platform::read_at(*continuation.file, k_header_read_bytes,
                                  m_page_size - k_header_read_bytes);
    if (!rest || header->size() + rest->size() < m_page_size) return std::nullopt;
    header->insert(header->end(), rest->begin(), rest->end());
    if (const std::uint32_t says = page_head(*header).number;
        says != continuation.first_page && !in_place) {
      const std::string found =
          after ? fmt::format(", e a página após o cabeçalho dele diz ser a página {} (tipo {})",
                              after->number, after->type)
                : std::string();
      return Refusal(fmt::format(
          "{}: o arquivo de continuação {} começaria na página {}, a seguinte à última do "
          "arquivo anterior, mas o seu cabeçalho diz que ele começa na página {}{}",
          m_path, continuation.path, continuation.first_page, says, found));
    }
    return std::optional(std::move(*header));
  }

  // What the page that the engine reads as a continuation file's first page
  // says of itself; none past the end of the file.
  std::optional<PageHead> page_after_header(ChainedFile& continuation) {
    const auto page = platform::read_at(*continuation.file, m_page_size, k_page_head_bytes);
    if (!page || page->size() < k_page_head_bytes) return std::nullopt;
    return page_head(*page);
  }

  // The engine finds the pages of every table through this list: it follows
  // the pointer pages from the one the header names, each naming the next,
  // to the end, and then reads them in order up to the one flagged as the
  // last. A page of the chain that it meets again keeps it following for ever,
  // a page of another table or out of order there leaves it waiting on
  // itself, an end with no page flagged as the last has it look for the next
  // one until it crashes, and so does the cache's reserved number. A page past
  // the end of every file, or of another type after the first, is the
  // engine's to report.
  std::expected<void, std::string> check_page_list(std::uint32_t first) {
    std::vector<std::uint32_t> numbers;
    std::vector<PointerHead> heads;
    for (std::uint32_t number = first;;) {
      const std::string pointed = pointed_by_list(numbers, number);
      if (number == k_no_page) return Refusal(fmt::format("{} {}", pointed, k_no_such_page));
      if (std::ranges::find(numbers, number) != numbers.end())
        return Refusal(pointed + " ela já está na lista, que o motor seguiria sem fim");
      const auto page = database_page(number, k_pointer_head_bytes);
      if (!page) return {};
      const PointerHead head = pointer_head(*page);
      if (head.type != k_pointer_page_type) {
        if (!numbers.empty()) return {};
        return Refusal(fmt::format("{} ela é do tipo {}, não uma página de ponteiros (tipo {})",
                                   pointed, head.type, k_pointer_page_type));
      }
      numbers.push_back(number);
      heads.push_back(head);
      if (head.next == 0) break;
      number = head.next;
    }
    for (std::size_t at = 0; at < heads.size(); ++at) {
      const std::string pointed = pointed_by_list(std::span(numbers).first(at), numbers[at]);
      if (heads[at].table != 0)
        return Refusal(fmt::format(
            "{} ela é uma página de ponteiros da tabela {}, não da lista de páginas (tabela 0)",
            pointed, heads[at].table));
      if (heads[at].sequence != at)
        return Refusal(
            fmt::format("{} ela é a página de ponteiros nº {} da lista de páginas, não a {}",
                        pointed, heads[at].sequence,
                        at == 0 ? std::string("primeira (nº 0)") : fmt::format("nº {}", at)));
      if ((heads[at].flags & k_last_pointer_page_flag) != 0) return {};
    }
    return Refusal(fmt::format(
        "{}: a página {}, a última página de ponteiros da lista de páginas (RDB$PAGES), não tem a "
        "marca de última (bit 0x01 do seu byte de flags, que vale 0x{:02X}): o motor procuraria a "
        "seguinte até cair",
        m_path, numbers.back(), heads.back().flags));
  }

  // The start of a text on the page `number` of the list of pages, reached
  // after the pages `before`.
  std::string pointed_by_list(std::span<const std::uint32_t> before, std::uint32_t number) const {
    if (before.empty())
      return fmt::format(
          "{}: indica a página {} como primeira página de ponteiros da lista de páginas "
          "(RDB$PAGES), mas",
          damaged(), number);
    return fmt::format(
        "{}: a página de ponteiros {} da lista de páginas (RDB$PAGES) indica a página {} como a "
        "seguinte, mas",
        m_path, before.back(), number);
  }

  // Of an encrypted database, or one being encrypted, the engine reads the
  // entries up to the end the header records, unbounded, and loads a plugin
  // of the name it finds from its plugins folder: a name with a path in it
  // would load a library from anywhere.
  std::expected<void, std::string> check_crypt_entries(const HeaderFields& fields) {
    if (header_entries(m_header, m_layout).end_at != fields.entries_end)
      return Refusal(fmt::format(
          "{}: as entradas variáveis não terminam no byte {}, onde o cabeçalho indica o seu fim",
          damaged(), fields.entries_end));
    const auto [name, ended] = crypt_plugin(m_header, m_layout);
    if (!ended || name.find('/') != std::string::npos)
      return Refusal(
          fmt::format("{}: indica como plugin de criptografia \"{}\", que não é um nome de plugin",
                      damaged(), unicode::utf8_lossy(name)));
    return {};
  }

  std::string m_path;
  Bytes m_header;
  HeaderLayout m_layout;
  std::uint32_t m_page_size;
  std::vector<ChainedFile> m_files;  // in page order, the first file first
};

}  // namespace

std::expected<std::vector<std::string>, std::string> check_header_fields(
    std::string path, platform::SequentialFile file, std::vector<std::byte> header,
    const HeaderLayout& layout) {
  return HeaderCheck(std::move(path), std::move(file), std::move(header), layout).run();
}

}  // namespace kestrune::analysis
