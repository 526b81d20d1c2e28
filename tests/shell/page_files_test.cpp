/*
 * Checks the web pages built into the shell and the helpers that serve them. page_files holds each
 * page compressed; find_embedded looks one up by path, and decompress gives the text back or an
 * error. The text must equal the source page with the password placeholder already filled in by
 * embedded_text. app_page_path accepts only URIs of the application origin, and content_type picks
 * a MIME type from the extension.
 */
#include "shell/page_files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "embed_text.hpp"

namespace {

using kestrune::shell::app_page_path;

// Reads the source page as bytes from KESTRUNE_TEST_PAGE_DIR. A file that cannot be opened gives
// an empty string, which then fails the comparison.
std::string read_source(const std::string& name) {
  std::ifstream in(std::string(KESTRUNE_TEST_PAGE_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedPages, DecompressToTheSourceWithThePasswordFilledIn) {
  const auto files = kestrune::generated::page_files();
  // There are exactly three pages, each named in the loop below.
  ASSERT_EQ(files.size(), 3u);
  for (const auto* name : {"index.html", "app.js", "app.css"}) {
    SCOPED_TRACE(name);
    const auto* file = kestrune::shell::find_embedded(files, std::string("/") + name);
    ASSERT_NE(file, nullptr);
    // size is the length of the decompressed text, so the stored bytes must be shorter than it.
    EXPECT_LT(file->compressed.size(), file->size) << "stored compressed";
    const auto text = kestrune::shell::decompress(*file);
    ASSERT_TRUE(text) << text.error();
    const auto source = read_source(name);
    // The expected text is the source run through the same substitution, with the file's path
    // choosing whether the value gets escaped.
    EXPECT_EQ(*text, kestrune::tools::embedded_text(file->path.data(), source, "@KESTRUNE_DEFAULT_PASSWORD@",
                                                    KESTRUNE_TEST_PASSWORD));
    EXPECT_EQ(text->find("@KESTRUNE_DEFAULT_PASSWORD@"), std::string::npos);
  }
  const auto index = kestrune::shell::decompress(*kestrune::shell::find_embedded(files, "/index.html"));
  // The test password must appear as a quoted value attribute in the decompressed index page.
  EXPECT_NE(index->find(std::string("value=\"") + KESTRUNE_TEST_PASSWORD + "\""), std::string::npos);
}

TEST(EmbeddedPages, DamagedDataAndUnknownPathsFailCleanly) {
  const auto files = kestrune::generated::page_files();
  EXPECT_EQ(kestrune::shell::find_embedded(files, "/missing.js"), nullptr);
  // The lookup compares the whole path, so a name without its leading slash finds nothing.
  EXPECT_EQ(kestrune::shell::find_embedded(files, "index.html"), nullptr) << "paths keep their leading slash";

  const auto* real = kestrune::shell::find_embedded(files, "/app.js");
  ASSERT_NE(real, nullptr);
  // Keeps only the first half of the compressed bytes. Decompressing them must fail with a message
  // naming the path.
  const std::vector<unsigned char> cut(real->compressed.begin(), real->compressed.begin() + real->compressed.size() / 2);
  const kestrune::shell::EmbeddedFile damaged{"/app.js", cut, real->size};
  const auto outcome = kestrune::shell::decompress(damaged);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "arquivo embutido danificado: /app.js");

  // The data is intact, but the stated size is one byte over the real length; the test expects
  // this to fail too.
  const kestrune::shell::EmbeddedFile wrong_size{"/app.js", real->compressed, real->size + 1};
  EXPECT_FALSE(kestrune::shell::decompress(wrong_size));
}

TEST(AppPagePath, OnlyTheApplicationOrigin) {
  struct Case {
    std::string_view uri;
    std::optional<std::string_view> path;
  };
  // The returned path drops the query and the fragment. Only the host "app" with a path after it
  // is accepted. A URI that merely contains the origin later on, as in the data URL, is refused.
  constexpr Case cases[] = {
      {"kestrune://app/index.html", "/index.html"},
      {"kestrune://app/app.js?v=2", "/app.js"},
      {"kestrune://app/index.html#resumo", "/index.html"},
      {"kestrune://app/", "/"},
      {"kestrune://app", std::nullopt},
      {"kestrune://app.example.com/index.html", std::nullopt},
      {"kestrune://other/index.html", std::nullopt},
      {"http://app/index.html", std::nullopt},
      {"about:blank", std::nullopt},
      {"data:text/html,kestrune://app/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    const auto path = app_page_path(c.uri);
    ASSERT_EQ(path.has_value(), c.path.has_value());
    if (path) {
      EXPECT_EQ(*path, *c.path);
    }
  }
}

TEST(ContentType, ByExtension) {
  struct Case {
    std::string_view path;
    std::string_view type;
  };
  // Any extension not listed falls back to application/octet-stream.
  constexpr Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/app.js", "text/javascript; charset=utf-8"},
      {"/app.css", "text/css; charset=utf-8"},
      {"/icon.png", "image/png"},
      {"/data.bin", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(kestrune::shell::content_type(c.path), c.type) << c.path;
}

TEST(EmbeddedText, PasswordEscapedOnlyWhereItLandsInMarkup) {
  struct Case {
    std::string_view path;
    std::string_view text;
    std::string_view value;
    std::string_view expected;
  };
  // In HTML the value's quotes, ampersand and angle brackets are escaped; in JavaScript every
  // occurrence gets the raw value; CSS without the placeholder is unchanged. In the last case the
  // value equals the placeholder, and the expected result is the same text once, with no further
  // substitution.
  constexpr Case cases[] = {
      {"/index.html", R"(<input value="@P@">)", "masterkey", R"(<input value="masterkey">)"},
      {"/index.html", R"(<input value="@P@">)", R"(a"b&<c>'d)", R"(<input value="a&quot;b&amp;&lt;c&gt;&#39;d">)"},
      {"/app.js", "const p = '@P@'; // @P@", "x&y", "const p = 'x&y'; // x&y"},
      {"/app.css", "body{}", "x", "body{}"},
      {"/index.html", "@P@@P@", "@P@", "@P@@P@"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(kestrune::tools::embedded_text(std::string(c.path), std::string(c.text), "@P@", std::string(c.value)),
              c.expected);
  }
}

}  // namespace
