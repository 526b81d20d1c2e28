/*
 * Unit tests for three checks of database files. check_database_file decides from the file system
 * alone whether a path may go on to the engine. check_local_database reads a first file's header,
 * follows its header pages, continuation files and page list, and returns the paths of every file
 * or a message. check_embedded_database also judges the page cache the header asks for. Each
 * refusal is compared whole as "{path}: " plus a reason. HeaderCheck cases all write db.fdb and
 * their own neighbours in one folder that expect_each never empties, so a file a case does not
 * write stays from an earlier case.
 */
#include "analysis/database_files.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "scratch_folder.hpp"
#include "synthetic_database.hpp"

namespace kestrune::analysis {
namespace {

// Adds nothing to its base; folder() and write_pages come from ScratchFolder.
class DatabaseFileCheck : public testing::ScratchFolder {};

// Only what resolves to something other than a regular file is refused: a folder, a FIFO, a device
// or a link loop, directly or through a link. Absent names and dangling links pass so the engine
// can report them itself.
TEST_F(DatabaseFileCheck, OnlyWhatIsNotAFileIsRefused) {
  namespace fs = std::filesystem;
  const fs::path dir = folder();
  write_pages("real.fdb", 4096, {1});
  fs::create_directory(dir / "folder.fdb");
  // mkfifo returns 0 on success; ASSERT stops the test here because the fifo case below needs the
  // node to exist.
  ASSERT_EQ(::mkfifo((dir / "fifo.fdb").c_str(), 0600), 0);
  // Link targets are relative, so they resolve against the scratch folder that holds the links.
  fs::create_symlink("real.fdb", dir / "to_real.fdb");
  fs::create_symlink("folder.fdb", dir / "to_folder.fdb");
  // Each of these two links points at the other, so resolving either never ends; the check must
  // name the loop rather than pass the path on.
  fs::create_symlink("loop_b.fdb", dir / "loop_a.fdb");
  fs::create_symlink("loop_a.fdb", dir / "loop_b.fdb");
  // missing.fdb is never created, so this link dangles.
  fs::create_symlink("missing.fdb", dir / "dangling.fdb");

  struct Case {
    const char* name;
    std::string refusal;  // empty: the path goes on to the engine
  };
  const std::vector<Case> cases = {
      {"real.fdb", ""},
      {"to_real.fdb", ""},
      {"missing.fdb", ""},   // may be an alias the engine knows
      {"dangling.fdb", ""},  // the engine says what is wrong with it
      {"folder.fdb", "é uma pasta, não um arquivo de banco de dados"},
      {"to_folder.fdb", "é uma pasta, não um arquivo de banco de dados"},
      {"fifo.fdb", "não é um arquivo comum (FIFO, dispositivo ou socket)"},
      {"loop_a.fdb", "laço de links simbólicos"},
  };
  // Each case is checked on its own path, and a failure in one does not stop the others.
  for (const auto& c : cases) {
    // Failures inside the loop are labelled with the file name, since the expectations are
    // otherwise identical.
    SCOPED_TRACE(c.name);
    const std::string path = (dir / c.name).string();
    const auto checked = check_database_file(path);
    if (c.refusal.empty()) {
      // On a wrong refusal the message is streamed into the failure.
      EXPECT_TRUE(checked.has_value()) << checked.error();
    } else {
      // ASSERT rather than EXPECT so that error() is never read from a result that holds a value.
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error(), path + ": " + c.refusal);
    }
  }
  // A character device gets the same message as a FIFO; error() is read unguarded because refusal
  // is the expected outcome.
  EXPECT_EQ(check_database_file("/dev/null").error(),
            "/dev/null: não é um arquivo comum (FIFO, dispositivo ou socket)");
}

// A sound database, then one field of its header (or a page it points at)
// written over: each field that the engine follows before it looks at it.
class HeaderCheck : public testing::ScratchFolder {
 protected:
  // One scenario: the bytes of db.fdb, the expected refusal or the expected file count, and an
  // optional writer of more files.
  struct Case {
    std::string what;
    std::string bytes;                                         // the first file
    std::string refusal;                                       // after "{path}: "; empty: passes
    // Number of paths check_local_database must return; only read when refusal is empty.
    std::size_t files = 1;                                     // when it passes
    // Called with the folder after db.fdb is written; left empty for single-file cases, which
    // expect_each skips.
    std::function<void(const std::string& folder)> more = {};  // further files
  };

  // Writes the bytes unchanged over any earlier file of that name and returns the full path, which
  // is also the prefix every refusal must carry.
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (folder() / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // EXPECT, not ASSERT, so a failed write is reported and the case still runs.
    EXPECT_TRUE(out.good()) << path;
    return path;
  }

  // Each case's first file as db.fdb, its further files beside it, checked.
  void expect_each(const std::vector<Case>& cases) {
    // Cases run in order against the same file names, so each must write every file it relies on.
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const std::string path = write("db.fdb", c.bytes);
      // Continuation files are written after db.fdb, and before the check reads any of them.
      if (c.more) c.more(folder().string());
      const auto checked = check_local_database(path);
      if (c.refusal.empty()) {
        // On refusal, value_or yields files + 1 empty entries, a size that can never equal files,
        // so a wrong refusal fails and prints its message; e.g. files = 2 gives 3 ≠ 2.
        EXPECT_EQ(checked.value_or(std::vector<std::string>(c.files + 1)).size(), c.files)
            << (checked ? "" : checked.error());
      } else {
        // A file that wrongly passes becomes the word "passed", which cannot match path + ": " +
        // refusal, so the failure shows both texts.
        EXPECT_EQ(checked ? std::string("passed") : checked.error(), path + ": " + c.refusal);
      }
    }
  }
};

using testing::HeaderSpec;
using testing::k_file_entry;
using testing::k_last_page_entry;
using testing::long_bytes;

// Entries naming `next` as the file after one whose last page is `last_page`.
std::vector<std::pair<int, std::string>> naming(const std::string& next, std::uint32_t last_page) {
  // Two header entries: one naming the next file, one giving this file's last page as a 4-byte
  // value from long_bytes.
  return {{k_file_entry, next}, {k_last_page_entry, long_bytes(last_page)}};
}

// Page `number` of a database of `page_size` bytes written over with `page`.
void put_page(std::string& bytes, std::uint32_t page_size, std::uint32_t number,
              const std::string& page) {
  // Offset is number × page_size in size_t, widened before multiplying so large page numbers
  // cannot overflow 32 bits; e.g. page 5 of 1 KiB pages starts at byte 5120. The offset must not
  // pass the end of bytes, or replace throws.
  bytes.replace(std::size_t{number} * page_size, page.size(), page);
}

// Every case checks db.fdb alone unless its more writer adds files; passing cases expect one path
// unless they say otherwise.
TEST_F(HeaderCheck, SoundDatabasesPassAndEachDamagedFieldIsNamed) {
  // Prefix of every refusal about a field of the first file's header.
  const std::string damaged = "cabeçalho danificado: ";
  const std::string sound = testing::first_file_bytes({}, 2);  // pages 0 to 5 of 1 KiB
  // Default of 2 data pages gives the same six 1 KiB pages as sound when the page size is left
  // alone.
  const auto with_header = [](HeaderSpec spec, int data_pages = 2) {
    return testing::first_file_bytes(spec, data_pages);
  };
  std::vector<Case> cases;
  // Each of these five sizes must pass when the pages really have that size.
  for (const std::uint32_t page_size : {1024u, 4096u, 8192u, 16384u, 32768u})
    cases.push_back({"sound, pages of " + std::to_string(page_size),
                     with_header({.page_size = page_size}), ""});
  // A sound file in the other on-disk structure named by k_ods13 passes too.
  cases.push_back({"sound, Firebird 4's structure",
                   with_header({.page_size = 8192, .ods = testing::k_ods13}), ""});
  // The page after the header says it is page 1 by its number and its type;
  // either may be damaged alone in a file the engine reads whole.
  for (const int type : {0, 1, 3, 5, 7, 255}) {
    std::string bytes = sound;
    // At 1 KiB pages, byte 1024 is the first byte of page 1; every value here, its own or not,
    // passes.
    bytes[1024] = static_cast<char>(type);
    cases.push_back({"the page inventory's type byte " + std::to_string(type), bytes, ""});
  }
  for (const std::uint32_t number : {0u, 2u, 0xFFFFFFFFu}) {
    std::string bytes = sound;
    // Offset 12 of page 1 holds its page number; even 0xFFFFFFFF passes, since the engine reads
    // the file whole.
    testing::put_long(bytes, 1024 + 12, number);
    cases.push_back({"the page inventory's number " + std::to_string(number), bytes, ""});
  }
  // Under flags 0x40 a crypt plugin name is read and, being a plain name, accepted.
  cases.push_back({"encrypted with a plugin of a plain name",
                   with_header({.flags = 0x40, .crypt_plugin = "DbCrypt_example"}), ""});
  {
    // Its entries overflowed into page 5, which names the next file.
    std::string bytes = with_header({.next_header = 5});
    put_page(
        bytes, 1024, 5,
        testing::header_page({.number = 5, .entries = naming(folder().string() + "/o.fd2", 5)}));
    // o.fd2 continues from page 6 with one page, so the database is two files.
    cases.push_back({"a second header page", bytes, "", 2, [](const std::string& folder) {
                       std::ofstream(folder + "/o.fd2", std::ios::binary)
                           << testing::continuation_file_bytes({.sequence = 1}, 6, 1);
                     }});
  }
  // Only the 1024-byte header remains; the check passes and leaves the short file to the engine.
  cases.push_back(
      {"the file ends with its header: the engine says so itself", sound.substr(0, 1024), ""});
  // 1030 bytes stop six bytes into page 1, before its number at offset 12, and still pass.
  cases.push_back({"the file ends inside the page inventory's head: the engine says so",
                   sound.substr(0, 1030), ""});
  // A page list of 0xFFFFFFFF, refused below for the other structure, passes here: with version
  // word 0x800B only the page size is read.
  cases.push_back({"of Firebird 2's structure only the page size is read",
                   with_header({.ods = 0x800B, .page_list = 0xFFFFFFFF}), ""});
  // Bytes 16 and 17 become 16, 0, a page size of 16, which is refused even in this structure.
  cases.push_back({"Firebird 2's structure with page size 16",
                   with_header({.page_size = 1024, .ods = 0x800B}).replace(16, 2, "\x10\x00", 2),
                   damaged + "indica page size 16, que nenhuma versão do Firebird usa (1024 a "
                             "32768, potência de 2)"});
  // The same impossible page size passes when the version word lacks the flag: such structures are
  // left to the engine.
  cases.push_back({"a structure without Firebird's flag is left to the engine",
                   with_header({.page_size = 1024, .ods = 12}).replace(16, 2, "\x10\x00", 2), ""});
  {
    // Plain text is repeated past 4096 bytes; its bytes where the version word sits carry the flag
    // bit, and it must still pass.
    std::string text;
    while (text.size() < 4096) text += "Texto de exemplo: é uma nota, sem banco de dados.\n";
    cases.push_back({"a text whose version word has the flag bit", text, ""});
  }

  // A file whose header gives sequence 1 is refused as a first file and the message asks for the
  // real one.
  cases.push_back({"a continuation file given as the first",
                   testing::continuation_file_bytes({.sequence = 1}, 401, 2),
                   "é o arquivo de continuação nº 1 de uma base de vários "
                   "arquivos, não o seu primeiro arquivo; informe o primeiro"});
  // 3000 lies between 1024 and 32768 but is not a power of two.
  cases.push_back({"page size 3000", with_header({.page_size = 3000}),
                   damaged + "indica page size 3000, que nenhuma versão do Firebird usa (1024 a "
                             "32768, potência de 2)"});
  {
    // The pages are really 8 KiB; only the header's page-size word at offset 16 is rewritten.
    std::string bytes = with_header({.page_size = 8192});
    testing::put_word(bytes, 16, 16384);
    // At 16384 the check finds page 2 of the 8 KiB layout (type 3), not page 1, so the size is
    // refused.
    cases.push_back({"8 KiB pages saying 16 KiB", bytes,
                     damaged + "indica page size 16384, mas a página no byte 16384 diz ser a "
                               "página 2 (tipo 3), não a página 1, a primeira de inventário, "
                               "que vem logo após o cabeçalho"});
    // 4096 points inside the 8 KiB header page, whose bytes there read as page 0 of type 0.
    testing::put_word(bytes, 16, 4096);
    cases.push_back({"8 KiB pages saying 4 KiB: the middle of the header", bytes,
                     damaged + "indica page size 4096, mas a página no byte 4096 diz ser a "
                               "página 0 (tipo 0), não a página 1, a primeira de inventário, "
                               "que vem logo após o cabeçalho"});
  }
  // Only an encrypted database has its entries read up to the recorded end.
  for (const std::uint16_t end : {0, 200})
    cases.push_back({"entries ending elsewhere than at their recorded end " + std::to_string(end),
                     with_header({.entries = {{4, "xxxx"}}, .entries_end = end}), ""});
  // Both flag values count as encrypted here, so the entries must end exactly at the recorded byte
  // 200, and one entry of "xxxx" does not.
  for (const std::uint16_t flags : {0x40, 0x04})
    cases.push_back({"encrypted, the entries ending before their recorded end",
                     with_header({.flags = flags,
                                  .entries = {{4, "xxxx"}},
                                  .entries_end = 200,
                                  .crypt_plugin = "DbCrypt_example"}),
                     damaged + "as entradas variáveis não terminam no byte 200, onde o cabeçalho "
                               "indica o seu fim"});
  // Fills the page at page_at from byte 132 to its end with the byte pair 4, 0, so no end of the
  // variable entries appears inside the page.
  const auto without_an_end = [](std::string bytes, std::size_t page_at) {
    // at + 1 < page_at + 1024 keeps each pair wholly inside the 1 KiB page.
    for (std::size_t at = page_at + 132; at + 1 < page_at + 1024; at += 2) {
      bytes[at] = 4;
      bytes[at + 1] = 0;
    }
    return bytes;
  };
  // Offset 0 damages the first file's header page itself.
  cases.push_back({"entries without an end inside the page", without_an_end(sound, 0),
                   damaged + "as entradas variáveis não terminam dentro da página de cabeçalho"});
  // Prefix shared by refusals that name a page of the header, both as next header page and as page
  // list.
  const std::string next_header = damaged + "indica a página ";
  // Page 2 of sound has type 3, not header type 1; 0xFFFFFFFF is refused as a page number
  // outright.
  for (const auto& [page, why] : std::vector<std::pair<std::uint32_t, std::string>>{
           {2, "ela é do tipo 3, não uma página de cabeçalho (tipo 1)"},
           {0xFFFFFFFF, "nenhuma página pode ter esse número"}})
    cases.push_back(
        {"next header page " + std::to_string(page), with_header({.next_header = page}),
         next_header + std::to_string(page) + " como próxima página de cabeçalho, mas " + why});
  // Past the end of the file: cut short, or damaged; the engine says which page it missed.
  cases.push_back({"next header page past the end", with_header({.next_header = 6}), ""});
  // Page 6 is one past the last page of sound, so the engine will report it.
  cases.push_back({"the page list past the end", with_header({.page_list = 6}), ""});
  // 2048 bytes keep pages 0 and 1 only; the page list at page 3 is past the end and still passes.
  cases.push_back({"a file cut after page 1", sound.substr(0, 2048), ""});
  {
    // Page 5 is both the next header page and names 5 as its own next, so following it would never
    // end.
    std::string bytes = with_header({.next_header = 5});
    // The header chain is refused as a loop.
    put_page(bytes, 1024, 5, testing::header_page({.next_header = 5, .number = 5}));
    cases.push_back({"a header page that chains itself", bytes,
                     next_header + "5 como próxima página de cabeçalho, mas ela já está na "
                                   "sequência de páginas de cabeçalho"});
    // bytes is reused: page 0 still points at page 5, now a plain header page whose recorded end 9
    // is ignored.
    put_page(bytes, 1024, 5, testing::header_page({.number = 5, .entries_end = 9}));
    cases.push_back({"a second header page's recorded end is not read", bytes, ""});
    // 5120 is page 5's start at 1 KiB, so only the second header page has unending entries.
    cases.push_back({"a second header page whose entries do not end", without_an_end(bytes, 5120),
                     damaged + "as entradas variáveis da página de cabeçalho 5 não terminam "
                               "dentro dela"});
  }
  // Middle of the message for a page-list page that is not the list's first pointer page.
  const std::string page_list =
      " como primeira página de ponteiros da lista de páginas "
      "(RDB$PAGES), mas ";
  {
    std::string bytes = with_header({.page_list = 4});
    // pointer_page's arguments here are page size, page number, table and sequence; table 128 is
    // refused as the list.
    put_page(bytes, 1024, 4, testing::pointer_page(1024, 4, 128, 0));
    cases.push_back({"the page list at another table's pointer page", bytes,
                     next_header + "4" + page_list +
                         "ela é uma página de ponteiros da tabela 128, não da lista de páginas "
                         "(tabela 0)"});
    // Table 0 but sequence 1: the list's own second pointer page is refused as its first.
    put_page(bytes, 1024, 4, testing::pointer_page(1024, 4, 0, 1));
    cases.push_back({"the page list at its own second pointer page", bytes,
                     next_header + "4" + page_list +
                         "ela é a página de ponteiros nº 1 da lista de páginas, não a primeira "
                         "(nº 0)"});
  }
  // Page 5 of sound has type 5 and page 0 is the header, type 1; 0xFFFFFFFF is never a page
  // number.
  for (const auto& [page, why] : std::vector<std::pair<std::uint32_t, std::string>>{
           {5, "ela é do tipo 5, não uma página de ponteiros (tipo 4)"},
           {0, "ela é do tipo 1, não uma página de ponteiros (tipo 4)"},
           {0xFFFFFFFF, "nenhuma página pode ter esse número"}})
    cases.push_back({"the page list at page " + std::to_string(page),
                     with_header({.page_list = page}),
                     next_header + std::to_string(page) + page_list + why});
  // Under flags 0x04 the 32-byte plugin field at offset 88 is read; a name with slashes, or 32
  // letters that leave no terminator in the field, is refused.
  for (const std::string& plugin : {std::string("../../tmp/evil"), std::string(32, 'p')}) {
    std::string bytes = with_header({.flags = 0x04});
    bytes.replace(88, plugin.size(), plugin);
    cases.push_back({"crypt plugin " + plugin, bytes,
                     damaged + "indica como plugin de criptografia \"" + plugin +
                         "\", que não é um nome de plugin"});
  }
  {
    // Every flag but those of encryption and of an active shadow.
    std::string bytes = with_header({.flags = 0x3BA});
    // Slashes fill the whole field, yet with no encryption flag set the field is never read and
    // the file passes.
    bytes.replace(88, 32, std::string(32, '/'));
    cases.push_back({"a crypt plugin name is not read unless encrypted", bytes, ""});
  }

  // Continuation files, named as they are in the folder.
  const auto continued = [](std::vector<std::pair<int, std::string>> second_entries,
                            HeaderSpec second = {.sequence = 1}) {
    second.entries = std::move(second_entries);
    return [second](const std::string& folder) {
      std::ofstream(folder + "/c.fd2", std::ios::binary)
          << testing::continuation_file_bytes(second, 6, 2);
      std::ofstream(folder + "/c.fd3", std::ios::binary)
          << testing::continuation_file_bytes({.sequence = 2}, 8, 1);
    };
  };
  // Full paths, as the entries must name them and as the refusals quote them.
  const std::string second = folder().string() + "/c.fd2";
  const std::string third = folder().string() + "/c.fd3";
  // Last pages 5 and 7 lead to c.fd2 from page 6 and c.fd3 from page 8: three paths.
  cases.push_back({"three files", with_header({.entries = naming(second, 5)}), "", 3,
                   continued(naming(third, 7))});
  // A next file named without this file's last page is refused before the next file is opened.
  cases.push_back(
      {"a continuation file without the last page",
       with_header({.entries = {{k_file_entry, second}}}),
       damaged + "indica o arquivo de continuação " + second + " sem a última página deste arquivo",
       1, continued({})});
  // 0xFFFFFFFF as last page leaves no number for the next file's first page, so the range ends at
  // 4294967294.
  cases.push_back({"a last page with no page after it",
                   with_header({.entries = naming(second, 0xFFFFFFFF)}),
                   damaged + "indica 4294967295 como última página deste arquivo, fora do "
                             "intervalo possível (0 a 4294967294)",
                   1, continued({})});
  const std::string damaged_second =
      "cabeçalho danificado do arquivo de continuação " + second + ": ";
  // c.fd2 starts at page 6, so its last page must be at least 6; 3, and a link back to db.fdb, are
  // refused.
  cases.push_back({"a second file that names the first again",
                   with_header({.entries = naming(second, 5)}),
                   damaged_second + "indica 3 como última página deste arquivo, fora do "
                                    "intervalo possível (6 a 4294967294)",
                   1, continued(naming(folder().string() + "/db.fdb", 3))});
  // Only a first file may chain header pages; c.fd2 naming page 7 is refused.
  cases.push_back({"a second file that chains a header page",
                   with_header({.entries = naming(second, 5)}),
                   damaged_second + "indica a página 7 como próxima página de cabeçalho, o que só "
                                    "o primeiro arquivo de uma base tem",
                   1, continued({}, {.next_header = 7, .sequence = 1})});
  // A continuation's recorded entries end is not read, so 0 there passes.
  cases.push_back({"a second file's recorded end is not read",
                   with_header({.entries = naming(second, 5)}), "", 2,
                   continued({}, {.sequence = 1, .entries_end = 0})});
  // The writer captures without_an_end by reference; it only runs inside expect_each, while the
  // lambda is still alive.
  cases.push_back(
      {"a second file whose entries do not end", with_header({.entries = naming(second, 5)}),
       damaged_second + "as entradas variáveis não terminam dentro da página de "
                        "cabeçalho",
       1, [&](const std::string& folder) {
         std::ofstream(folder + "/c.fd2", std::ios::binary)
             << without_an_end(testing::continuation_file_bytes({.sequence = 1}, 6, 2), 0);
       }});
  // A continuation file starts on the page after the last page of the file
  // before it, whatever its header says; the header's first page, which
  // every file the engine made has right, is checked against the page the
  // engine will read there.
  const std::string starts = "o arquivo de continuação " + second + " começaria na página ";
  // sound as c.fd2 says it starts at page 0 and holds page 1 (type 2) after its header, where page
  // 6 is expected.
  cases.push_back({"another database's first file as the second",
                   with_header({.entries = naming(second, 5)}),
                   starts + "6, a seguinte à última do arquivo anterior, mas o seu cabeçalho diz "
                            "que ele começa na página 0, e a página após o cabeçalho dele diz ser "
                            "a página 1 (tipo 2)",
                   1, [&](const std::string& folder) {
                     std::ofstream(folder + "/c.fd2", std::ios::binary) << sound;
                   }});
  // db.fdb's last page is 8, so c.fd2 must start at 9, but it is written from page 6 and holds
  // page 6 (type 5).
  cases.push_back({"a second file that starts on another page",
                   with_header({.entries = naming(second, 8)}),
                   starts + "9, a seguinte à última do arquivo anterior, mas o seu cabeçalho diz "
                            "que ele começa na página 6, e a página após o cabeçalho dele diz ser "
                            "a página 6 (tipo 5)",
                   1, continued({})});
  expect_each(cases);
}

// Files named `c.fd2`, `c.fd3`, … beside the first, each a continuation file
// of `spec` (its entries naming the next) from page `first` with `pages` pages.
struct Continuation {
  // Header of the continuation file, whose entries name the next file when there is one.
  testing::HeaderSpec spec;
  // Number of the page that follows the header in the file.
  std::uint32_t first;
  // Pages after the header; 0 leaves the header alone.
  int pages;
};

// Writer of continuation files named c.fd2, c.fd3, … by their place; the list is moved into the
// lambda so it lives as long as the writer.
std::function<void(const std::string&)> continuations(std::vector<Continuation> files) {
  return [files = std::move(files)](const std::string& folder) {
    // Index 0 becomes c.fd2, matching the .fd2 name that the first file's entries give.
    for (std::size_t at = 0; at < files.size(); ++at)
      std::ofstream(folder + "/c.fd" + std::to_string(at + 2), std::ios::binary)
          << testing::continuation_file_bytes(files[at].spec, files[at].first, files[at].pages);
  };
}

// Continuation files as the engine maps their pages: each holds its header,
// then the pages from the one after the last page of the file before it.
// What the engine never reads of them (their place in the chain, their
// header's page number when the pages stand where it looks) is no reason to
// refuse a file; another page size, or pages numbered from elsewhere, are.
TEST_F(HeaderCheck, ContinuationFilesAsTheEngineReadsThem) {
  const std::string dir = folder().string();
  // name(1) is c.fd2 and name(2) is c.fd3, the same numbering continuations uses.
  const auto name = [&](int place) { return dir + "/c.fd" + std::to_string(place + 1); };
  // A sound first file of pages 0–5 whose entries name c.fd2 and give last_page as its last page.
  const auto first_naming = [&](std::uint32_t last_page) {
    return testing::first_file_bytes({.entries = naming(name(1), last_page)}, 2);
  };
  std::vector<Case> cases;
  // Firebird writes a shadow's middle files with the place of the file added
  // after them: 2, 3, 3 for four files.
  cases.push_back({"a shadow of four files", first_naming(5), "", 4,
                   continuations({{{.sequence = 2, .entries = naming(name(2), 7)}, 6, 2},
                                  {{.sequence = 3, .entries = naming(name(3), 9)}, 8, 2},
                                  {{.sequence = 3}, 10, 1}})});
  // Sequence 0 in a continuation is not read as a first file once it sits where the chain expects
  // it.
  cases.push_back({"a continuation saying it is a first file", first_naming(5), "", 2,
                   continuations({{{.sequence = 0}, 6, 2}})});
  cases.push_back({"a shadow's continuation, without a version word", first_naming(5), "", 2,
                   continuations({{{.ods = 0, .sequence = 1}, 6, 2}})});
  // A continuation of 0 pages still counts as one of the two files.
  cases.push_back({"a continuation holding its header alone", first_naming(5), "", 2,
                   continuations({{{.sequence = 1}, 6, 0}})});
  cases.push_back({"a continuation whose header alone has another first page", first_naming(5), "",
                   2, [&](const std::string& folder) {
                     std::string bytes = testing::continuation_file_bytes({.sequence = 1}, 6, 2);
                     // Offset 12 of the continuation's header becomes 7, yet page 6 really follows
                     // it, so the file passes.
                     testing::put_long(bytes, 12, 7);
                     std::ofstream(folder + "/c.fd2", std::ios::binary) << bytes;
                   }});
  cases.push_back({"a continuation whose header alone has another page size", first_naming(5),
                   "", 2, [&](const std::string& folder) {
                     std::string bytes = testing::continuation_file_bytes({.sequence = 1}, 6, 2);
                     // Only the header's page-size word says 2048 while the pages stay 1 KiB; a
                     // file built with another size is refused below.
                     testing::put_word(bytes, 16, 2048);
                     std::ofstream(folder + "/c.fd2", std::ios::binary) << bytes;
                   }});
  // With no page after the header, the header's first page 7 is all there is to compare with page
  // 6, so it is refused.
  cases.push_back(
      {"a continuation whose header has another first page, and no page after it", first_naming(5),
       "o arquivo de continuação " + name(1) +
           " começaria na página 6, a seguinte à última do arquivo anterior, mas o seu cabeçalho "
           "diz que ele começa na página 7",
       1, continuations({{{.sequence = 1}, 7, 0}})});
  // Each file is built with pages of that size, unlike the first file's 1024.
  for (const std::uint32_t page_size : {512u, 2048u, 4096u})
    cases.push_back({"a continuation of pages of " + std::to_string(page_size), first_naming(5),
                     "o arquivo de continuação " + name(1) + " tem page size " +
                         std::to_string(page_size) +
                         " no seu cabeçalho, e o primeiro arquivo, 1024: o motor leria as "
                         "páginas dele como de 1024 bytes",
                     1, continuations({{{.page_size = page_size, .sequence = 1}, 6, 2}})});
  // No file the engine made holds pages past the last page its header gives;
  // the engine would read those pages from the next file.
  cases.push_back({"a first file holding a page past its last page", first_naming(4),
                   "este arquivo vai até a página 5, mas o seu cabeçalho indica 4 como a sua "
                   "última página: o motor leria a página 5 no arquivo seguinte, " +
                       name(1),
                   1, continuations({{{.sequence = 1}, 5, 2}})});
  // c.fd2 holds pages 6–9 but gives 7 as its last page, so the engine would look for pages 8–9 in
  // c.fd3.
  cases.push_back({"a continuation holding pages past its last page", first_naming(5),
                   "o arquivo de continuação " + name(1) +
                       " vai até a página 9, mas o seu cabeçalho indica 7 como a sua última "
                       "página: o motor leria as páginas 8 a 9 no arquivo seguinte, " +
                       name(2),
                   1,
                   continuations({{{.sequence = 1, .entries = naming(name(2), 7)}, 6, 4},
                                  {{.sequence = 2}, 8, 1}})});
  // Firebird adds a file whose name holds a line break, but none whose name
  // holds a colon; the pointer-page line of a table holds one.
  {
    // A line break alone in a file name passes.
    const std::string broken = dir + "/c\nd.fd2";
    cases.push_back({"a file name with a line break",
                     testing::first_file_bytes({.entries = naming(broken, 5)}, 2), "", 2,
                     [broken](const std::string&) {
                       std::ofstream(broken, std::ios::binary)
                           << testing::continuation_file_bytes({.sequence = 1}, 6, 1);
                     }});
    // Text that mimics a table's line of the statistics output, with line breaks and a colon.
    const std::string table = "\nT (128)\n    Primary pointer page: 1, Index root page: 2\n";
    // The refusal quotes the name with each line break written as \n.
    cases.push_back({"a file name with a table in it",
                     testing::first_file_bytes({.entries = naming(dir + "/c" + table, 5)}, 2),
                     "o cabeçalho nomeia o arquivo \"" + dir +
                         "/c\\nT (128)\\n    Primary pointer page: 1, Index root page: "
                         "2\\n\", com caracteres de controle e dois-pontos, nome que o Firebird "
                         "não cria e que as estatísticas imprimiriam como linhas de tabelas"});
    // A name given under entry kind 1, the shadow's database name per this case, is refused for
    // the same reason.
    cases.push_back({"a shadow's database name with a table in it",
                     testing::first_file_bytes({.entries = {{1, "/d" + table}}}, 2),
                     "o cabeçalho nomeia o arquivo \"/d\\nT (128)\\n    Primary pointer page: "
                     "1, Index root page: 2\\n\", com caracteres de controle e dois-pontos, "
                     "nome que o Firebird não cria e que as estatísticas imprimiriam como linhas "
                     "de tabelas"});
  }
  // The engine keeps writing an active shadow as a copy of its database.
  const std::string shadow =
      "é um arquivo de sombra (shadow) ativo{}, não uma base: o cabeçalho tem o atributo active "
      "shadow; informe a base, ou, se ela se perdeu, ative a sombra com gfix -activate";
  // fmt::runtime is needed because shadow is not a compile-time format string.
  cases.push_back({"an active shadow",
                   testing::first_file_bytes({.flags = 0x11, .entries = {{1, "/d/b.fdb"}}}, 2),
                   fmt::format(fmt::runtime(shadow), " da base /d/b.fdb")});
  cases.push_back({"an active shadow that does not name its database",
                   testing::first_file_bytes({.flags = 0x01}, 2),
                   fmt::format(fmt::runtime(shadow), "")});
  // Flags 0x10 without 0x01, a shadow already activated, pass as a database.
  cases.push_back({"an activated shadow",
                   testing::first_file_bytes({.flags = 0x10, .entries = {{1, "/d/b.fdb"}}}, 2),
                   ""});
  expect_each(cases);
}

// Page `number` of a continuation file whose first page is `first`, written over.
void put_continuation_page(std::string& bytes, std::uint32_t first, std::uint32_t number,
                           const std::string& page) {
  // Slot 0 holds the header, so page number sits at slot number - first + 1; e.g. page 7 of a file
  // from page 6 starts at byte 2048. number must not be below first, or the subtraction wraps.
  bytes.replace(std::size_t{number - first + 1} * 1024, page.size(), page);
}

// The list of pages as the engine follows it: from the pointer page the
// header names, each naming the next, in whichever file holds it; then read
// in order up to the one flagged as the last.
TEST_F(HeaderCheck, ThePageListAsTheEngineFollowsIt) {
  using testing::pointer_page;
  // Full path that db.fdb's entries name as its next file.
  const std::string second = folder().string() + "/c.fd2";
  // Page 3 and page 5 of a first file of 1 KiB pages written over.
  const auto list = [](const std::string& page_3, const std::string& page_5 = {}) {
    std::string bytes = testing::first_file_bytes({}, 2);
    put_page(bytes, 1024, 3, page_3);
    if (!page_5.empty()) put_page(bytes, 1024, 5, page_5);
    return bytes;
  };
  // pointer_page here takes page size, number, table, sequence, flags and next page: page 3 of the
  // list, not flagged as last, naming page 5 next.
  const std::string unflagged = pointer_page(1024, 3, 0, 0, 0x00, 5);
  const std::string next_of_3 =
      "a página de ponteiros 3 da lista de páginas (RDB$PAGES) indica a página ";
  // Message for a list whose final pointer page lacks bit 0x01, with its flags byte in two hex
  // digits.
  const auto never_last = [](std::uint32_t page, int flags) {
    return fmt::format(
        "a página {}, a última página de ponteiros da lista de páginas (RDB$PAGES), não tem a "
        "marca de última (bit 0x01 do seu byte de flags, que vale 0x{:02X}): o motor procuraria "
        "a seguinte até cair",
        page, flags);
  };
  std::vector<Case> cases;
  cases.push_back({"two pointer pages", list(unflagged, pointer_page(1024, 5, 0, 1)), ""});
  // Page 3 is flagged last, so page 5 is never read as part of the list and another table's page
  // there is accepted.
  cases.push_back({"another table's page after the last",
                   list(pointer_page(1024, 3, 0, 0, 0x01, 5), pointer_page(1024, 5, 128, 0)), ""});
  // Page 4 of sound is not a pointer page, yet the check leaves that for the engine to report.
  cases.push_back({"the next of another type: the engine says so",
                   list(pointer_page(1024, 3, 0, 0, 0x00, 4)), ""});
  // Page 99 lies past every file, which is also the engine's to report.
  cases.push_back({"the next past every file: the engine says so",
                   list(pointer_page(1024, 3, 0, 0, 0x00, 99)), ""});
  // 0x81 still has bit 0x01, so the other bit set beside it does not matter.
  cases.push_back({"the encrypted-page flag beside the last-page flag",
                   list(pointer_page(1024, 3, 0, 0, 0x81)), ""});
  // None of these values has bit 0x01, so the single pointer page is refused as never last.
  for (const int flags : {0x00, 0x02, 0x40, 0x80})
    cases.push_back({fmt::format("the only pointer page, flags 0x{:02X}", flags),
                     list(pointer_page(1024, 3, 0, 0, static_cast<std::uint8_t>(flags))),
                     never_last(3, flags)});
  // Page 3 leads to page 5, which has flags 0 and so ends the list unmarked.
  cases.push_back({"the second pointer page unflagged",
                   list(unflagged, pointer_page(1024, 5, 0, 1, 0x00)), never_last(5, 0)});
  // Page 3 names itself as next; the list would be followed forever.
  cases.push_back({"a pointer page naming itself", list(pointer_page(1024, 3, 0, 0, 0x01, 3)),
                   next_of_3 + "3 como a seguinte, mas ela já está na lista, que o motor "
                               "seguiria sem fim"});
  cases.push_back({"the reserved page number next",
                   list(pointer_page(1024, 3, 0, 0, 0x01, 0xFFFFFFFF)),
                   next_of_3 + "4294967295 como a seguinte, mas nenhuma página pode ter esse "
                               "número"});
  // Table 128 on page 5 breaks the list, since page 3 is not flagged last and so leads to it.
  cases.push_back({"another table's page before the last",
                   list(unflagged, pointer_page(1024, 5, 128, 0)),
                   next_of_3 + "5 como a seguinte, mas ela é uma página de ponteiros da tabela "
                               "128, não da lista de páginas (tabela 0)"});
  // Sequence 2 after sequence 0 is out of order; page 5 must be number 1.
  cases.push_back({"a page out of order before the last",
                   list(unflagged, pointer_page(1024, 5, 0, 2)),
                   next_of_3 + "5 como a seguinte, mas ela é a página de ponteiros nº 2 da lista "
                               "de páginas, não a nº 1"});
  // In a continuation file, from the first page after the first file's last.
  const auto in_second = [&](const std::string& page_7) {
    return [page_7](const std::string& folder) {
      std::string bytes = testing::continuation_file_bytes({.sequence = 1}, 6, 3);
      put_continuation_page(bytes, 6, 7, page_7);
      std::ofstream(folder + "/c.fd2", std::ios::binary) << bytes;
    };
  };
  // The list starts at page 7, which lives in c.fd2 because db.fdb ends at page 5.
  const std::string pointing_at_7 =
      testing::first_file_bytes({.page_list = 7, .entries = naming(second, 5)}, 2);
  cases.push_back({"the list in the continuation file", pointing_at_7, "", 2,
                   in_second(pointer_page(1024, 7, 0, 0))});
  cases.push_back({"another table's page in the continuation file", pointing_at_7,
                   "cabeçalho danificado: indica a página 7 como primeira página de ponteiros "
                   "da lista de páginas (RDB$PAGES), mas ela é uma página de ponteiros da tabela "
                   "140, não da lista de páginas (tabela 0)",
                   1, in_second(pointer_page(1024, 7, 140, 0))});
  // c.fd2 holds page 6 only, so page 7 lies past every file and is left to the engine.
  cases.push_back({"past the end of every file", pointing_at_7, "", 2,
                   continuations({{{.sequence = 1}, 6, 1}})});
  expect_each(cases);
}

// The cache is the embedded engine's, built in this process: a file that a
// server reads (the copy named as hostFile) is read for the census only.
TEST_F(HeaderCheck, OnlyTheEmbeddedEngineIsSparedACacheNoMachineHolds) {
  // Page buffers of 0x7FFFFFFF: the local check ignores the field and returns the lone path.
  const std::string path =
      write("db.fdb", testing::first_file_bytes({.page_buffers = 0x7FFFFFFF}, 2));
  EXPECT_EQ(check_local_database(path).value_or(std::vector<std::string>{}),
            std::vector<std::string>{path});
  // The embedded check refuses the same file, quoting the count with dots between groups of
  // digits.
  const auto embedded = check_embedded_database(path);
  ASSERT_FALSE(embedded.has_value());
  EXPECT_TRUE(
      embedded.error().starts_with(path + ": o cabeçalho indica Page buffers 2.147.483.647"))
      << embedded.error();
  // 100000 page buffers pass the embedded check and return the lone path.
  const std::string modest =
      write("modest.fdb", testing::first_file_bytes({.page_buffers = 100000}, 2));
  EXPECT_EQ(check_embedded_database(modest).value_or(std::vector<std::string>{}),
            std::vector<std::string>{modest});
}

}  // namespace
}  // namespace kestrune::analysis
