/*
 * Estimates the memory an embedded engine's page cache would take for a database and refuses it
 * when that exceeds the memory available now. A header's buffer count is first turned into the
 * count the engine would use. One check prices only the buffers' descriptors; the other prices the
 * pages that the BLOB work would read into those buffers, counted from the table statistics. Both
 * refusals share one message built from the path, the header's count, the sizes and an
 * alternative.
 */
#include "analysis/engine_page_cache.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "analysis/number_text.hpp"

namespace kestrune::analysis {
namespace {

// A header's 0 leaves the count to the engine's configuration, which gives
// this many buffers unless firebird.conf sets DefaultDbCachePages.
constexpr std::uint64_t k_default_buffers = 2048;
// The engine takes no fewer buffers than this, and no more than the next.
constexpr std::uint64_t k_fewest_buffers = 50;
constexpr std::uint64_t k_most_buffers = 0x7FFFFFFE;
// What one buffer's descriptor costs the engine, measured with Firebird
// 3.0.11's embedded engine on databases of 4, 8 and 16 KiB pages.
constexpr std::uint64_t k_descriptor_bytes = 609;

// For example, a header count of 10 becomes 50, and 0 becomes 2048.
std::uint64_t engine_buffers(std::uint64_t header_buffers) {
  if (header_buffers == 0) return k_default_buffers;
  return std::clamp(header_buffers, k_fewest_buffers, k_most_buffers);
}

// `instead` goes just before "ou", so a non-empty alternative must end with ", "; an empty one
// leaves only the server and gfix suggestions.
std::string refusal(const std::string& path, std::uint64_t page_buffers, std::string_view what,
                    std::uint64_t bytes, std::uint64_t available_memory, std::string_view instead) {
  return fmt::format(
      "{}: o cabeçalho indica Page buffers {}: {} cerca de {}, e esta máquina tem {} de memória "
      "disponível; analise-a pelo servidor em que ela roda, {}ou uma cópia com menos buffers "
      "(gfix -buffers)",
      path, format_thousands(page_buffers), what, format_bytes(bytes),
      format_bytes(available_memory), instead);
}

}  // namespace

std::expected<void, std::string> check_engine_page_cache(const std::string& path,
                                                         std::uint64_t page_buffers,
                                                         std::uint64_t available_memory) {
  // The product cannot overflow: at most 0x7FFFFFFE buffers times 609 stays below 2^41. With the
  // default of 2048 buffers, it is 1,247,232 bytes.
  const std::uint64_t descriptors_bytes = engine_buffers(page_buffers) * k_descriptor_bytes;
  if (descriptors_bytes <= available_memory) return {};
  return std::unexpected(
      refusal(path, page_buffers,
              "o cache de páginas que o motor embutido montaria para esta base ocuparia",
              descriptors_bytes, available_memory, ""));
}

std::uint64_t pages_read_by_blob_work(const std::vector<BlobColumnRef>& listed,
                                      const std::vector<TableStats>& tables, bool dup_scan) {
  // The keys view the tables' names, so `tables` must stay unchanged while the maps are used.
  std::unordered_map<std::string_view, const TableStats*> by_name;
  for (const TableStats& table : tables) by_name.emplace(table.name, &table);
  std::unordered_set<std::string_view> counted;
  std::uint64_t pages = 0;
  for (const BlobColumnRef* column : columns_to_measure(listed, tables)) {
    const auto found = by_name.find(column->table);
    // A table whose name the statistics lack is skipped, and a table with several measured columns
    // adds its pages only once.
    if (found == by_name.end() || !counted.insert(column->table).second) continue;
    pages += found->second->dataPages + (dup_scan ? found->second->blobPages : 0);
  }
  return pages;
}

std::expected<void, std::string> check_cache_filled_by_blob_work(const std::string& path,
                                                                 std::uint64_t page_buffers,
                                                                 std::uint64_t page_size,
                                                                 std::uint64_t pages, bool dup_scan,
                                                                 std::uint64_t available_memory) {
  // The cache holds at most one page per buffer, so extra pages do not add up. For example,
  // 100,000 pages with 2048 buffers of 8192 bytes give 16,777,216 bytes.
  const std::uint64_t cached_bytes = std::min(pages, engine_buffers(page_buffers)) * page_size;
  if (cached_bytes <= available_memory) return {};
  return std::unexpected(refusal(
      path, page_buffers,
      dup_scan ? "as páginas que passariam pelo cache de páginas do motor embutido para medir as "
                 "colunas BLOB e procurar duplicação entre elas ocupariam nele, além dos "
                 "descritores dos buffers,"
               : "as páginas que passariam pelo cache de páginas do motor embutido para medir as "
                 "colunas BLOB ocupariam nele, além dos descritores dos buffers,",
      cached_bytes, available_memory,
      dup_scan ? "sem medir as colunas BLOB nem procurar duplicação, "
               : "sem medir as colunas BLOB, "));
}

}  // namespace kestrune::analysis
