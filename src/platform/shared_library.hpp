#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace kestrune::platform {

// A loaded shared library, released when the owner goes away.
class SharedLibrary {
 public:
  // Loads with immediate binding and local symbols. Fails with "dlopen failed"
  // or "dlopen failed, but system did not report the error"; the system's own
  // text is deliberately not part of it. A path (a name with a "/") that is no
  // whole library for this machine (elf_library.hpp) fails with "dlopen
  // failed" without being loaded.
  static std::expected<SharedLibrary, std::string> open(const std::string& path);

  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  // Address of an exported symbol. Fails with "dlsym failed" or "dlsym failed,
  // but system did not report the error".
  std::expected<void*, std::string> symbol(const char* name) const;

  bool is_open() const { return m_handle != nullptr; }

  // Keeps this library mapped until the process ends, whoever releases it
  // later. A library may leave threads, timers or exit handlers of its own
  // that outlive its last handle; unmapping it under them crashes the process.
  void keep_resident() const noexcept;

  // The same for this library and every library loaded after it (what it
  // loaded in turn: its plugins and their dependencies). Allocates nothing:
  // it is done on the way out of a run, also when memory has run out.
  void keep_resident_with_later_libraries() const noexcept;

 private:
  explicit SharedLibrary(void* handle) : m_handle(handle) {}
  void release() noexcept;

  void* m_handle = nullptr;
};

// How many libraries the process has loaded so far, the program included.
std::size_t loaded_library_count();

}  // namespace kestrune::platform
