#include "analysis/engine_page_cache.hpp"

#include <fmt/core.h>

#include <algorithm>

#include "analysis/number_text.hpp"

namespace kestrune::analysis {
namespace {

// The engine takes no more buffers than this, whatever the header says.
constexpr std::uint64_t k_most_buffers = 0x7FFFFFFE;
// What one buffer's descriptor costs the engine, measured with Firebird
// 3.0.11's embedded engine on databases of 4, 8 and 16 KiB pages.
constexpr std::uint64_t k_descriptor_bytes = 609;

}  // namespace

std::expected<void, std::string> check_engine_page_cache(const std::string& path,
                                                         const HeaderFields& fields,
                                                         std::uint64_t database_bytes,
                                                         std::uint64_t machine_memory) {
  const std::uint64_t buffers = std::min<std::uint64_t>(fields.page_buffers, k_most_buffers);
  const std::uint64_t pages = fields.page_size == 0 ? 0 : database_bytes / fields.page_size;
  const std::uint64_t filled = std::min(buffers, pages);
  const std::uint64_t cache_bytes = buffers * k_descriptor_bytes + filled * fields.page_size;
  if (cache_bytes <= machine_memory) return {};
  return std::unexpected(fmt::format(
      "{}: o cabeçalho indica Page buffers {}: o cache de páginas que o motor embutido montaria "
      "para esta base ocuparia cerca de {}, e esta máquina tem {} de memória; analise-a pelo "
      "servidor em que ela roda, ou uma cópia com menos buffers (gfix -buffers)",
      path, format_thousands(fields.page_buffers), format_bytes(cache_bytes),
      format_bytes(machine_memory)));
}

}  // namespace kestrune::analysis
