#include "analysis/database_files.hpp"

#include <fmt/core.h>

#include <optional>

#include "analysis/engine_page_cache.hpp"
#include "analysis/header_check.hpp"
#include "analysis/header_page.hpp"
#include "platform/available_memory.hpp"
#include "platform/file_system.hpp"
#include "platform/sequential_file.hpp"

namespace kestrune::analysis {
namespace {

using Refusal = std::unexpected<std::string>;

// The files of a checked database, and its header's fields when its layout
// is one read here.
struct CheckedDatabase {
  std::vector<std::string> files;
  std::optional<HeaderFields> fields;
};

std::expected<CheckedDatabase, std::string> check_database(const std::string& path) {
  if (auto refused = check_database_file(path); !refused) return Refusal(refused.error());
  // What cannot be read here is left to the engine, whose texts say what it is.
  const CheckedDatabase left_to_the_engine{{path}, std::nullopt};
  if (platform::path_kind(path) != platform::PathKind::regular_file) return left_to_the_engine;
  auto file = platform::SequentialFile::open(path);
  if (!file) return left_to_the_engine;
  auto header = platform::read_at(*file, 0, k_header_read_bytes);
  if (!header) return left_to_the_engine;
  if (header->size() < k_header_read_bytes)
    return Refusal(fmt::format(
        "{}: o arquivo tem {} bytes, menos que o cabeçalho de uma base Firebird ({} bytes)", path,
        header->size(), k_header_read_bytes));

  const HeaderFields fields = header_fields(*header);
  // Only a version word of Firebird's tells a header page; the engine
  // answers anything else at once, a text file too.
  if (!is_firebird_ods(fields.ods_version)) return left_to_the_engine;
  if (fields.sequence != 0)
    return Refusal(
        fmt::format("{}: é o arquivo de continuação nº {} de uma base de vários arquivos, não "
                    "o seu primeiro arquivo; informe o primeiro",
                    path, fields.sequence));
  // With its Firebird flag, the statistics service trusts the page size
  // without looking at the type byte, and reads the database with it.
  if (!is_firebird_page_size(fields.page_size))
    return Refusal(fmt::format(
        "{}: cabeçalho danificado: indica page size {}, que nenhuma versão do Firebird usa (1024 "
        "a 32768, potência de 2)",
        path, fields.page_size));
  // Of Firebird 2's structure nothing more is read here.
  const auto layout = header_layout(fields.ods_version);
  if (!layout) return left_to_the_engine;
  auto rest = platform::read_at(*file, k_header_read_bytes, fields.page_size - k_header_read_bytes);
  // A file that ends inside its header page is cut short, which the engine
  // reports by itself.
  if (!rest || header->size() + rest->size() < fields.page_size) return left_to_the_engine;
  header->insert(header->end(), rest->begin(), rest->end());
  auto files = check_header_fields(path, std::move(*file), std::move(*header), *layout);
  if (!files) return Refusal(std::move(files.error()));
  return CheckedDatabase{std::move(*files), fields};
}

}  // namespace

std::expected<void, std::string> check_database_file(const std::string& path) {
  return platform::refuse_other_than_file(path, "arquivo de banco de dados");
}

std::expected<std::vector<std::string>, std::string> check_local_database(const std::string& path) {
  auto checked = check_database(path);
  if (!checked) return Refusal(std::move(checked.error()));
  return std::move(checked->files);
}

std::expected<std::vector<std::string>, std::string> check_embedded_database(
    const std::string& path) {
  auto checked = check_database(path);
  if (!checked) return Refusal(std::move(checked.error()));
  const auto memory = platform::available_memory();
  if (checked->fields && memory) {
    if (auto refused = check_engine_page_cache(path, checked->fields->page_buffers, *memory);
        !refused)
      return Refusal(std::move(refused.error()));
  }
  return std::move(checked->files);
}

}  // namespace kestrune::analysis
