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

namespace kestrune::analysis {
namespace {

constexpr const char* k_skipped = "Censo de páginas ignorado: arquivo não acessível localmente";

TEST(LocalDatabaseFiles, HostFileWinsUnlessBlank) {
  using Files = std::vector<std::string>;
  struct Case {
    const char* name;
    std::optional<std::string> host_file;
    Files checked;  // empty: the connection text names a server
    Files chosen;
  };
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
    const auto chosen = local_database_files(c.host_file, c.checked);
    ASSERT_TRUE(chosen) << chosen.error();
    EXPECT_EQ(*chosen, c.chosen);
  }
}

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
  const std::vector<Case> cases = {
      {"no local file, census asked", {}, true, {std::string("census|none|") + k_skipped}},
      {"missing file, census asked", {missing}, true, {std::string("census|none|") + k_skipped}},
      {"missing file, census off", {missing}, false, {}},
      {"no local file, census off", {}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_reports.clear();
    const auto outcome = run_local_file_step(c.files, c.census, 8192, sink());
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_FALSE(outcome->fileSize);
    EXPECT_FALSE(outcome->census);
    EXPECT_EQ(m_reports, c.reports);
  }
}

TEST_F(LocalFileStep, ExistingFileGivesItsSizeAndCensusOnlyWhenAskedFor) {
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
      ASSERT_EQ(outcome->census->rows.size(), 2u);
      EXPECT_EQ(outcome->census->rows[0].key, "data");
      EXPECT_EQ(outcome->census->rows[0].bytes, 8192u);
    }
  }
}

TEST_F(LocalFileStep, EmptyFileGivesAnEmptyCensus) {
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
  CensusTuning tuning;
  tuning.block_pages = 1;
  request_cancellation();
  const auto outcome = run_local_file_step({path}, true, 512, sink(), tuning);
  clear_cancellation();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "cancelado");
}

// A database of two or more files: each file starts with a header page of
// on-disk structure 12 that names the next file, then data pages; in the first
// file the page inventory comes first.
class MultiFileDatabase : public LocalFileStep {
 protected:
  static constexpr std::uint64_t k_page = 1024;

  std::string file(const std::string& name, int data_pages, const std::string& next) {
    const std::string path =
        write_pages(name, k_page, std::vector<std::uint8_t>(data_pages + 1, 5));
    std::string header(k_page, '\0');
    header[0] = 1;
    header[16] = static_cast<char>(k_page & 0xFF);
    header[17] = static_cast<char>(k_page >> 8);
    header[18] = 12;
    header[19] = static_cast<char>(0x80);
    std::size_t end = 132;
    if (!next.empty()) {
      header[end++] = 2;
      header[end++] = static_cast<char>(next.size());
      header.replace(end, next.size(), next);
      end += next.size();
    }
    header[66] = static_cast<char>(end & 0xFF);
    header[67] = static_cast<char>(end >> 8);
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    EXPECT_TRUE(out.good()) << path;
    return path;
  }
  std::string first_file(const std::string& name, int data_pages, const std::string& next) {
    const std::string path = file(name, data_pages, next);
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(k_page);
    out.put(2);
    EXPECT_TRUE(out.good()) << path;
    return path;
  }
  std::string in_folder(const std::string& name) const { return (folder() / name).string(); }

  // The local-file step on the files that the header of `first` leads to.
  std::expected<LocalFileOutcome, std::string> step(const std::string& first,
                                                    const CensusTuning& tuning = {}) {
    auto files = database_files(first);
    if (!files) return std::unexpected(std::move(files.error()));
    return run_local_file_step(*files, true, k_page, sink(), tuning);
  }
};

TEST_F(MultiFileDatabase, EveryFileCountsInTheSizeAndTheCensus) {
  const std::string third = file("db.fd3", 1, "");
  const std::string second = file("db.fd2", 3, third);
  const std::string first = first_file("db.fdb", 4, second);
  const auto checked = check_local_database(first);
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(*checked, (std::vector<std::string>{first, second, third}));
  const auto outcome = step(first);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->fileSize, (5 + 4 + 2) * k_page);
  ASSERT_TRUE(outcome->census);
  EXPECT_EQ(outcome->census->totalPages, 11u);
  ASSERT_EQ(outcome->census->rows.size(), 3u);
  EXPECT_EQ(outcome->census->rows[0].key, "data");
  EXPECT_EQ(outcome->census->rows[0].pages, 7u);
  EXPECT_EQ(outcome->census->rows[1].key, "header");
  EXPECT_EQ(outcome->census->rows[1].pages, 3u);
  EXPECT_EQ(outcome->census->rows[2].key, "pip");
  EXPECT_EQ(outcome->census->rows[2].pages, 1u);
  EXPECT_TRUE(m_reports.empty());
}

TEST_F(MultiFileDatabase, ABlockRunsOnIntoTheNextFile) {
  const std::string second = file("db.fd2", 2, "");
  const std::string first = first_file("db.fdb", 2, second);
  CensusTuning tuning;
  tuning.block_pages = 4;
  tuning.read_bytes = k_page;
  const auto outcome = step(first, tuning);
  ASSERT_TRUE(outcome) << outcome.error();
  ASSERT_TRUE(outcome->census);
  EXPECT_EQ(outcome->census->totalPages, 6u);
}

TEST_F(MultiFileDatabase, AContinuationFileThatIsNoFileIsRefusedBeforeTheEngine) {
  namespace fs = std::filesystem;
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
  const std::string first = first_file("db.fdb", 2, in_folder("missing.fd2"));
  EXPECT_TRUE(check_local_database(first)) << "left to the engine, which names the file";
  const auto outcome = step(first);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_FALSE(outcome->fileSize);
  EXPECT_FALSE(outcome->census);
  EXPECT_EQ(m_reports, std::vector<std::string>{std::string("census|none|") + k_skipped});
}

TEST_F(MultiFileDatabase, AFileThatNamesItselfIsCountedOnce) {
  const std::string first = first_file("db.fdb", 2, in_folder("db.fdb"));
  const auto outcome = step(first);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->fileSize, 3 * k_page);
}

TEST_F(MultiFileDatabase, TheFirstFilesHeaderIsCheckedBeforeTheEngine) {
  const std::string good = first_file("db.fdb", 1, "");
  EXPECT_TRUE(check_local_database(good));
  const std::string short_file = write_pages("short.fdb", 100, {1});
  const auto checked = check_local_database(short_file);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), short_file +
                                 ": o arquivo tem 100 bytes, menos que o cabeçalho de uma base "
                                 "Firebird (1024 bytes)");
  EXPECT_TRUE(check_local_database(in_folder("alias"))) << "a name the engine may know";

  // The page after a header of the largest size is read too.
  for (const std::uint8_t after_header : {2, 5}) {
    SCOPED_TRACE(after_header);
    const std::string wide = write_pages("wide.fdb", 32768, {1, after_header});
    std::fstream out(wide, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(16);
    out.write("\x00\x80\x0C\x80", 4);  // page size 32768, on-disk structure 12
    out.close();
    const auto wide_checked = check_local_database(wide);
    if (after_header == 2) {
      EXPECT_TRUE(wide_checked) << wide_checked.error();
    } else {
      ASSERT_FALSE(wide_checked);
      EXPECT_EQ(wide_checked.error(),
                wide +
                    ": cabeçalho danificado: indica page size 32768, mas a página no byte 32768 "
                    "é do tipo 5, não a primeira página de inventário (tipo 2) que vem logo após "
                    "o cabeçalho");
    }
  }
}

}  // namespace
}  // namespace kestrune::analysis
