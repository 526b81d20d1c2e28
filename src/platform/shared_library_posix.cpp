#include <dlfcn.h>

#include <utility>

#include "platform/shared_library.hpp"

namespace kestrune::platform {

std::expected<SharedLibrary, std::string> SharedLibrary::open(const std::string& path) {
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

}  // namespace kestrune::platform
