#pragma once

#include <array>
#include <cstddef>

#include "platform/shared_library.hpp"

namespace Firebird {
class IPluginManager;
class IPluginBase;
}  // namespace Firebird

namespace kestrune::fbapi {

// One reference to each database provider the client library is configured
// with (its embedded engine among them). The library unloads a provider that
// has gone unused for a while, and that runs the engine's own shutdown; held
// here, the engine stays ready for the next analysis, however long the pause.
// Dropping it gives the references back. Kept without allocating: taking the
// providers loads the engine, and past that point nothing may fail and leave
// a reference that nobody gives back (the engine's end would wait for it).
class HeldProviders {
 public:
  // Libraries list a few providers; one past this room is given back at once
  // and left to the library's idle unload, as it would be without holding.
  static constexpr std::size_t k_room = 8;

  // Takes the providers through the library's master interface. A library
  // without one (an older or stand-in library) gives an empty holder, as
  // does any failure on the way: the analyses work as before.
  static HeldProviders take(const platform::SharedLibrary& library);

  HeldProviders() = default;
  HeldProviders(HeldProviders&& other) noexcept;
  HeldProviders& operator=(HeldProviders&& other) noexcept;
  HeldProviders(const HeldProviders&) = delete;
  HeldProviders& operator=(const HeldProviders&) = delete;
  ~HeldProviders();

 private:
  void release() noexcept;

  Firebird::IPluginManager* m_manager = nullptr;
  std::array<Firebird::IPluginBase*, k_room> m_providers{};
  std::size_t m_count = 0;
};

}  // namespace kestrune::fbapi
