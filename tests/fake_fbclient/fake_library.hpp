#pragma once

// Test-side handle on the stand-in client library: keeps it loaded for the
// whole test (so its counters outlive the program's own FbClient) and gives
// the scripting State, reset at the start.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "fake_fbclient.hpp"

namespace kestrune::fake {

inline const std::string k_library_path = KESTRUNE_FAKE_FBCLIENT;
inline const std::string k_library_without_interpret_path = KESTRUNE_FAKE_FBCLIENT_NO_INTERPRET;
inline const std::string k_library_with_blob_calls_path = KESTRUNE_FAKE_FBCLIENT_BLOB_CALLS;

class FakeLibrary {
 public:
  explicit FakeLibrary(const std::string& path = k_library_path)
      : m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (m_handle == nullptr) throw std::runtime_error(dlerror());
    using StateFn = State* (*)();
    auto state_fn = reinterpret_cast<StateFn>(dlsym(m_handle, "kestrune_fake_state"));
    if (state_fn == nullptr) throw std::runtime_error("kestrune_fake_state missing");
    m_state = state_fn();
    m_state->reset();
  }
  FakeLibrary(const FakeLibrary&) = delete;
  FakeLibrary& operator=(const FakeLibrary&) = delete;
  ~FakeLibrary() {
    m_state->reset();
    dlclose(m_handle);
  }

  State& state() { return *m_state; }

 private:
  void* m_handle;
  State* m_state;
};

// Whether the library at `path` is mapped in this process right now.
inline bool library_loaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

}  // namespace kestrune::fake
