#include <dlfcn.h>
#include <link.h>

#include <utility>
#include <vector>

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

// Opened again only to mark the library; the extra reference goes at once.
void mark_resident(const char* name) {
  if (void* handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
}

}  // namespace

void SharedLibrary::keep_resident() const {
  link_map* own = nullptr;
  if (m_handle == nullptr || dlinfo(m_handle, RTLD_DI_LINKMAP, &own) != 0 || own == nullptr) return;
  mark_resident(own->l_name);
}

void SharedLibrary::keep_resident_with_later_libraries() const {
  link_map* own = nullptr;
  if (m_handle == nullptr || dlinfo(m_handle, RTLD_DI_LINKMAP, &own) != 0 || own == nullptr) return;
  struct Walk {
    ElfW(Addr) own_base;
    bool reached = false;
    std::vector<std::string> names;
  } walk{own->l_addr};
  // The loader lists libraries in load order; they are marked outside its walk.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto& walk = *static_cast<Walk*>(data);
        walk.reached = walk.reached || info->dlpi_addr == walk.own_base;
        if (walk.reached && info->dlpi_name != nullptr && *info->dlpi_name != '\0')
          walk.names.emplace_back(info->dlpi_name);
        return 0;
      },
      &walk);
  for (const std::string& name : walk.names) mark_resident(name.c_str());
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
