/*
 * Checks the step that turns a database's connection text into local files, sums their sizes and,
 * when asked, takes a census of their pages. check_local_database follows each file's header to
 * the next file and refuses names it cannot use. local_database_files lets a host file replace
 * that list. run_local_file_step reads whatever list it is given and reports through a progress
 * sink. The fixtures write synthetic database files into a scratch folder, so each test builds its
 * own files before calling the step.
 */
#include "analysis/local_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/cancel.hpp"
#include "analysis/database_files.hpp"
#include "scratch_folder.hpp"
#include "synthetic_database.hpp"

namespace kestrune::analysis {
namespace {

// The only report the step gives when a census was asked for but no file could be read: stage
// "census", no percentage, and this text.
constexpr const char* k_skipped = "Censo de páginas ignorado: arquivo não acessível localmente";

TEST(LocalDatabaseFiles, HostFileWinsUnlessBlank) {
  using Files = std::vector<std::string>;
  struct Case {
    const char* name;
    std::optional<std::string> host_file;
    Files checked;  // empty: the connection text names a server
    Files chosen;
  };
  // A host file is trimmed of leading and trailing blanks, Unicode ones such as the no-break,
  // ideographic and em spaces included, and then replaces the checked list. One that trims to
  // nothing leaves the checked list as it was, which is empty for a remote path.
  const std::vector<Case> cases = {
      {"local path", std::nullopt, {"/data/db.fdb"}, {"/data/db.fdb"}},
      {"local path of two files",
       std::nullopt,
       {"/data/db.fdb", "/data/db.fd2"},
       {"/data/db.fdb", "/data/db.fd2"}},
      {"remote path", std::nullopt, {}, {}},
      {"host file for a remote path", " /copy/db.fdb\t", {}, {"/copy/db.fdb"}},
      {"host file for a local path", "/copy/db.fdb", {"/data/db.fdb"}, {"/copy/db.fdb"}},
      {"blank host file, local path", " \t\u00A0\u3000", {"/data/db.fdb"}, {"/data/db.fdb"}},
      {"blank host file, remote path", "", {}, {}},
      {"inner blanks stay", "\u2003/my data/db.fdb ", {}, {"/my data/db.fdb"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Success is asserted in every case, so an absent or blank host file is never an error.
    const auto chosen = local_database_files(c.host_file, c.checked);
    ASSERT_TRUE(chosen) << chosen.error();
    EXPECT_EQ(*chosen, c.chosen);
  }
}

// Adds a progress sink that records each report as "stage|percentage|message", with "none" for a
// missing percentage, so a test can compare whole reports as strings.
class LocalFileStep : public testing::ScratchFolder {
 protected:
  ProgressSink sink() {
    return [this](std::string_view stage, std::optional<double> pct, std::string msg) {
      m_reports.push_back(std::string(stage) + "|" + (pct ? std::to_string(*pct) : "none") + "|" +
                          msg);
    };
  }
  std::vector<std::string> m_reports;
};

TEST_F(LocalFileStep, UnreachableFileIsNoErrorAndNotedOnlyWhenAskedFor) {
  const std::string missing = (folder() / "missing.fdb").string();
  struct Case {
    const char* name;
    std::vector<std::string> files;
    bool census;
    std::vector<std::string> reports;
  };
  // A missing file is not an error: the step ends with neither size nor census, and it reports
  // only if the census was asked for.
  const std::vector<Case> cases = {
      {"no local file, census asked", {}, true, {std::string("census|none|") + k_skipped}},
      {"missing file, census asked", {missing}, true, {std::string("census|none|") + k_skipped}},
      {"missing file, census off", {missing}, false, {}},
      {"no local file, census off", {}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reports from the previous case are cleared so that each case compares only its own.
    m_reports.clear();
    const auto outcome = run_local_file_step(c.files, c.census, 8192, sink());
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_FALSE(outcome->fileSize);
    EXPECT_FALSE(outcome->census);
    EXPECT_EQ(m_reports, c.reports);
  }
}

TEST_F(LocalFileStep, ExistingFileGivesItsSizeAndCensusOnlyWhenAskedFor) {
  // Three pages of 4096 bytes followed by 100 more bytes: the size counts every byte, 3 * 4096 +
  // 100 = 12388, while the census counts only the three whole pages.
  const auto path = write_pages("db.fdb", 4096, {1, 5, 5}, 100);
  for (const bool census : {false, true}) {
    SCOPED_TRACE(census ? "census on" : "census off");
    m_reports.clear();
    const auto outcome = run_local_file_step({path}, census, 4096, sink());
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->fileSize, 3 * 4096 + 100);
    EXPECT_TRUE(m_reports.empty());
    ASSERT_EQ(outcome->census.has_value(), census);
    if (census) {
      EXPECT_EQ(outcome->census->totalPages, 3u);
      // The two pages written as 5 make the first row, "data", of 2 * 4096 = 8192 bytes.
      ASSERT_EQ(outcome->census->rows.size(), 2u);
      EXPECT_EQ(outcome->census->rows[0].key, "data");
      EXPECT_EQ(outcome->census->rows[0].bytes, 8192u);
    }
  }
}

TEST_F(LocalFileStep, EmptyFileGivesAnEmptyCensus) {
  // A file of zero pages still gets a census, empty rather than absent, because the file exists
  // and can be read.
  const auto path = write_pages("empty.fdb", 4096, {});
  const auto outcome = run_local_file_step({path}, true, 4096, sink());
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->fileSize, 0u);
  ASSERT_TRUE(outcome->census);
  EXPECT_EQ(outcome->census->totalPages, 0u);
  EXPECT_TRUE(outcome->census->rows.empty());
  EXPECT_TRUE(m_reports.empty());
}

TEST_F(LocalFileStep, FolderExistsButCannotBeOpenedForTheCensus) {
  // The scratch folder itself is passed as the database file. Its size can be read without opening
  // it, so the step without a census succeeds. Opening it for the census fails with the system's
  // text for EISDIR after the path, and that ends the step with no report.
  const std::string path = folder().string();
  const auto without_census = run_local_file_step({path}, false, 4096, sink());
  ASSERT_TRUE(without_census) << without_census.error();
  EXPECT_TRUE(without_census->fileSize);

  const auto outcome = run_local_file_step({path}, true, 4096, sink());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), path + ": " + std::strerror(EISDIR));
  EXPECT_TRUE(m_reports.empty());
}

TEST_F(LocalFileStep, CensusFailureEndsTheStep) {
  const auto path = write_pages("db.fdb", 512, {5, 5});
  // With blocks of one page the two-page file is read in two blocks. The cancellation requested
  // beforehand makes the census fail, and its "cancelado" ends the whole step instead of being
  // reported as a skipped census.
  CensusTuning tuning;
  tuning.block_pages = 1;
  request_cancellation();
  const auto outcome = run_local_file_step({path}, true, 512, sink(), tuning);
  // The cancellation request is shared state. It is cleared before the assertions, because a
  // failing ASSERT would return early and leave it set for later tests.
  clear_cancellation();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "cancelado");
}

// A database of two or more files of 1 KiB pages, laid out as the engine
// writes it: each file's header names the next file and its own last page.
class MultiFileDatabase : public LocalFileStep {
 protected:
  // Pages of 1 KiB. The same size is passed to the step so the census reads pages exactly as they
  // were written.
  static constexpr std::uint32_t k_page = 1024;

  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = in_folder(name);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << path;
    return path;
  }
  // Header entries that name the next file and the last page this file holds. A file with no next
  // name gets no entries, which ends the chain.
  static std::vector<std::pair<int, std::string>> naming(const std::string& next,
                                                         std::uint32_t last_page) {
    if (next.empty()) return {};
    return {{testing::k_file_entry, next},
            {testing::k_last_page_entry, testing::long_bytes(last_page)}};
  }
  // Pages 0 to 3 + `data_pages`.
  std::string first_file(const std::string& name, int data_pages, const std::string& next) {
    // Pages 0 to 3 come before the data pages, so with one data page the last page is 4 and the
    // file holds five pages.
    const std::uint32_t last_page = 3 + data_pages;
    return write(name, testing::first_file_bytes(
                           {.page_size = k_page, .entries = naming(next, last_page)}, data_pages));
  }
  // Its header, then pages `first_page` to `first_page` + `data_pages` - 1.
  std::string continuation(const std::string& name, std::uint16_t sequence,
                           std::uint32_t first_page, int data_pages, const std::string& next) {
    // A continuation with first page 5 and three data pages ends at page 7 and holds four pages,
    // its header included.
    const std::uint32_t last_page = first_page + data_pages - 1;
    return write(
        name, testing::continuation_file_bytes(
                  {.page_size = k_page, .sequence = sequence, .entries = naming(next, last_page)},
                  first_page, data_pages));
  }
  std::string in_folder(const std::string& name) const { return (folder() / name).string(); }

  // The local-file step on the files that the header of `first` leads to.
  std::expected<LocalFileOutcome, std::string> step(const std::string& first,
                                                    const CensusTuning& tuning = {}) {
    // Errors from following the header chain are passed on unchanged, so a test sees the same text
    // from step as from check_local_database.
    auto files = check_local_database(first);
    if (!files) return std::unexpected(std::move(files.error()));
    return run_local_file_step(*files, true, k_page, sink(), tuning);
  }
};

TEST_F(MultiFileDatabase, EveryFileCountsInTheSizeAndTheCensus) {
  // The files are written last file first, because each header must name the file after it. db.fdb
  // holds pages 0 to 4, db.fd2 its header and pages 5 to 7, and db.fd3 its header and page 8.
  const std::string third = continuation("db.fd3", 2, 8, 1, "");
  const std::string second = continuation("db.fd2", 1, 5, 3, third);
  const std::string first = first_file("db.fdb", 1, second);
  const auto checked = check_local_database(first);
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(*checked, (std::vector<std::string>{first, second, third}));
  const auto outcome = step(first);
  ASSERT_TRUE(outcome) << outcome.error();
  // Sizes add across the files: 5 + 4 + 2 = 11 pages of 1024 bytes.
  EXPECT_EQ(outcome->fileSize, (5 + 4 + 2) * k_page);
  ASSERT_TRUE(outcome->census);
  // The census counts the continuation headers too. Of the 11 pages, five are data (1 + 3 + 1) and
  // three are headers, one per file.
  EXPECT_EQ(outcome->census->totalPages, 11u);
  ASSERT_EQ(outcome->census->rows.size(), 5u);
  EXPECT_EQ(outcome->census->rows[0].key, "data");
  EXPECT_EQ(outcome->census->rows[0].pages, 5u);
  EXPECT_EQ(outcome->census->rows[1].key, "header");
  EXPECT_EQ(outcome->census->rows[1].pages, 3u);
  EXPECT_TRUE(m_reports.empty());
}

TEST_F(MultiFileDatabase, ABlockRunsOnIntoTheNextFile) {
  // The first file holds pages 0 to 5 and the second its header and pages 6 to 7, nine pages in
  // all.
  const std::string second = continuation("db.fd2", 1, 6, 2, "");
  const std::string first = first_file("db.fdb", 2, second);
  CensusTuning tuning;
  // Blocks of four pages are read one page at a time. The second block starts at page 4 and needs
  // two more pages than the first file holds, so it must carry on into the second file for the
  // total to reach 9.
  tuning.block_pages = 4;
  tuning.read_bytes = k_page;
  const auto outcome = step(first, tuning);
  ASSERT_TRUE(outcome) << outcome.error();
  ASSERT_TRUE(outcome->census);
  EXPECT_EQ(outcome->census->totalPages, 9u);
}

TEST_F(MultiFileDatabase, AContinuationFileThatIsNoFileIsRefusedBeforeTheEngine) {
  namespace fs = std::filesystem;
  // A FIFO, a folder and a pair of symbolic links that point at each other, with /dev/zero below,
  // each give a continuation name that is not a regular file.
  ASSERT_EQ(::mkfifo(in_folder("fifo.fd2").c_str(), 0600), 0);
  fs::create_directory(in_folder("folder.fd2"));
  fs::create_symlink("loop_b.fd2", in_folder("loop_a.fd2"));
  fs::create_symlink("loop_a.fd2", in_folder("loop_b.fd2"));
  struct Case {
    std::string next;
    std::string what;
  };
  const std::vector<Case> cases = {
      {in_folder("fifo.fd2"), "não é um arquivo comum (FIFO, dispositivo ou socket)"},
      {"/dev/zero", "não é um arquivo comum (FIFO, dispositivo ou socket)"},
      {in_folder("folder.fd2"), "é uma pasta, não um arquivo de banco de dados"},
      {in_folder("loop_a.fd2"), "laço de links simbólicos"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    // The first file is rewritten in each case to name that case's continuation. The error names
    // both files, and the checker and the step must give the same text.
    const std::string first = first_file("mf.fdb", 1, c.next);
    const std::string expected =
        first + ": arquivo de continuação indicado no cabeçalho: " + c.next + ": " + c.what;
    const auto checked = check_local_database(first);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), expected);
    const auto outcome = step(first);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), expected);
  }
}

TEST_F(MultiFileDatabase, AMissingContinuationFileSkipsTheCensus) {
  // The header names a file that does not exist. The check lets it pass, and the step treats it
  // like any unreachable file: no size, no census, and the skip report.
  const std::string first = first_file("db.fdb", 2, in_folder("missing.fd2"));
  EXPECT_TRUE(check_local_database(first)) << "left to the engine, which names the file";
  const auto outcome = step(first);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_FALSE(outcome->fileSize);
  EXPECT_FALSE(outcome->census);
  EXPECT_EQ(m_reports, std::vector<std::string>{std::string("census|none|") + k_skipped});
}

// The engine would take the file up again as the file after it, for ever.
TEST_F(MultiFileDatabase, AFileThatNamesItselfIsRefused) {
  // The file names itself after two data pages, so its last page is 5. As its own continuation it
  // would have to start at page 6, but its header and the page after it say pages 0 and 1, and the
  // step refuses it.
  const std::string first = first_file("db.fdb", 2, in_folder("db.fdb"));
  const auto outcome = step(first);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), first + ": o arquivo de continuação " + first +
                                 " começaria na página 6, a seguinte à última do arquivo "
                                 "anterior, mas o seu cabeçalho diz que ele começa na página 0, "
                                 "e a página após o cabeçalho dele diz ser a página 1 (tipo 2)");
}

TEST_F(MultiFileDatabase, TheFirstFilesHeaderIsCheckedBeforeTheEngine) {
  const std::string good = first_file("db.fdb", 1, "");
  EXPECT_TRUE(check_local_database(good));
  // One page of 100 bytes makes a file shorter than the 1024-byte header, and it is refused with
  // both lengths in the text.
  const std::string short_file = write_pages("short.fdb", 100, {1});
  const auto checked = check_local_database(short_file);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), short_file +
                                 ": o arquivo tem 100 bytes, menos que o cabeçalho de uma base "
                                 "Firebird (1024 bytes)");
  // A name with no file behind it is accepted, since the engine may resolve it itself.
  EXPECT_TRUE(check_local_database(in_folder("alias"))) << "a name the engine may know";
}

}  // namespace
}  // namespace kestrune::analysis
