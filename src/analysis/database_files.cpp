#include "analysis/database_files.hpp"

#include <fmt/core.h>

#include "analysis/header_check.hpp"
#include "analysis/header_page.hpp"
#include "platform/file_system.hpp"
#include "platform/sequential_file.hpp"

namespace kestrune::analysis {

using Refusal = std::unexpected<std::string>;

std::expected<void, std::string> check_database_file(const std::string& path) {
  return platform::refuse_other_than_file(path, "arquivo de banco de dados");
}

std::expected<std::vector<std::string>, std::string> check_local_database(const std::string& path) {
  if (auto refused = check_database_file(path); !refused) return Refusal(refused.error());
  // What cannot be read here is left to the engine, whose texts say what it is.
  const std::vector<std::string> left_to_the_engine{path};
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
  return check_header_fields(path, std::move(*file), std::move(*header), *layout);
}

}  // namespace kestrune::analysis
