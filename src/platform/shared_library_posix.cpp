#include <dlfcn.h>
#include <link.h>

#include <array>
#include <climits>
#include <string_view>
#include <utility>

#include "platform/elf_library.hpp"
#include "platform/shared_library.hpp"

namespace kestrune::platform {

std::expected<SharedLibrary, std::string> SharedLibrary::open(const std::string& path) {
  // A name without "/" is the loader's to look for; a path is checked first,
  // since a cut file would be mapped past its end and read there.
  if (path.contains('/') && !is_whole_library_for_this_machine(path))
    return std::unexpected(std::string("dlopen failed"));
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    return std::unexpected(dlerror() != nullptr
                               ? std::string("dlopen failed")
                               : std::string("dlopen failed, but system did not report the error"));
  }
  return SharedLibrary(handle);
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    release();
    m_handle = std::exchange(other.m_handle, nullptr);
  }
  return *this;
}

SharedLibrary::~SharedLibrary() { release(); }

void SharedLibrary::release() noexcept {
  if (m_handle != nullptr) dlclose(std::exchange(m_handle, nullptr));
}

std::expected<void*, std::string> SharedLibrary::symbol(const char* name) const {
  dlerror();
  void* address = dlsym(m_handle, name);
  if (address == nullptr) {
    return std::unexpected(dlerror() != nullptr
                               ? std::string("dlsym failed")
                               : std::string("dlsym failed, but system did not report the error"));
  }
  return address;
}

namespace {

// The loader's entry of a loaded library; none when there is no library.
const link_map* map_of(void* handle) noexcept {
  link_map* map = nullptr;
  if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
  return map;
}

// Opened again only to mark the library; the extra reference goes at once.
void mark_resident(const char* name) noexcept {
  if (void* handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
}

// The library loaded next after the one at `base`, found by a walk of the
// loader's list (in load order) that allocates nothing.
struct NextLibrary {
  ElfW(Addr) base;
  std::array<char, PATH_MAX> name{};

  // Moves on to the next library with a name; false when there is none.
  bool find() noexcept {
    struct Walk {
      NextLibrary& next;
      bool past_base = false;
      bool found = false;
    } walk{*this};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
          auto& walk = *static_cast<Walk*>(data);
          if (!walk.past_base) {
            walk.past_base = info->dlpi_addr == walk.next.base;
            return 0;
          }
          walk.next.base = info->dlpi_addr;
          const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
          // A nameless one (the system's own) or one too long to copy is passed.
          if (name.empty() || name.size() >= walk.next.name.size()) return 0;
          name.copy(walk.next.name.data(), name.size());
          walk.next.name[name.size()] = '\0';
          walk.found = true;
          return 1;
        },
        &walk);
    return walk.found;
  }
};

}  // namespace

void SharedLibrary::keep_resident() const noexcept {
  if (const link_map* own = map_of(m_handle)) mark_resident(own->l_name);
}

void SharedLibrary::keep_resident_with_later_libraries() const noexcept {
  const link_map* own = map_of(m_handle);
  if (own == nullptr) return;
  mark_resident(own->l_name);
  // One at a time, each found again after the one marked before it, which
  // marking keeps in the loader's list: a library is marked outside the
  // loader's walk, and its name is copied out first, since a library that
  // goes meanwhile takes its name with it.
  NextLibrary next{own->l_addr};
  while (next.find()) mark_resident(next.name.data());
}

std::size_t loaded_library_count() {
  std::size_t count = 0;
  dl_iterate_phdr(
      [](dl_phdr_info*, std::size_t, void* data) {
        ++*static_cast<std::size_t*>(data);
        return 0;
      },
      &count);
  return count;
}

}  // namespace kestrune::platform
