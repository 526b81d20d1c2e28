/*
 * Gets the client library's master interface through its exported fb_get_master_interface and
 * reads the Providers list from the library's own configuration. It asks the plugin manager for
 * those provider plugins and keeps one reference to each in a fixed array. Any early failure gives
 * back an empty holder. Moving a holder hands the references over, and release() returns each one
 * to the same plugin manager.
 */
#include "fbapi/held_providers.hpp"

#include <firebird/Interface.h>

#include <memory>
#include <utility>

namespace kestrune::fbapi {
namespace {

using MasterFn = Firebird::IMaster* (*)();

// What IFirebirdConf::getKey gives for a name it does not know.
constexpr unsigned k_unknown_key = ~0u;

// The status object from getStatus() is handed back with dispose(), not release().
struct DisposeStatus {
  void operator()(Firebird::IStatus* status) const { status->dispose(); }
};

// The plugin set and the configuration are reference counted.
struct Release {
  // The unique_ptrs built with this call release() once, on every return path of take().
  void operator()(Firebird::IReferenceCounted* object) const { object->release(); }
};

// Only the error bit counts, so a status that carries just warnings passes.
bool failed(Firebird::CheckStatusWrapper& status) {
  return (status.getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

}  // namespace

// Every early return gives an empty holder. Nothing is held until a plugin comes out of the set,
// so no reference is left behind.
HeldProviders HeldProviders::take(const platform::SharedLibrary& library) {
  const auto address = library.symbol("fb_get_master_interface");
  if (!address) return {};
  Firebird::IMaster* master = reinterpret_cast<MasterFn>(*address)();
  if (master == nullptr) return {};
  // Owned here, so the status is disposed on every return, including the early empty ones.
  const std::unique_ptr<Firebird::IStatus, DisposeStatus> owned_status(master->getStatus());
  Firebird::CheckStatusWrapper status(owned_status.get());

  // The providers the library's own configuration lists, so a library of any
  // version holds its own engine.
  const std::unique_ptr<Firebird::IFirebirdConf, Release> config(
      master->getConfigManager()->getFirebirdConf());
  if (!config) return {};
  const unsigned providers_key = config->getKey("Providers");
  // An unknown key gives no names at all, and take() then returns an empty holder.
  const char* names = providers_key == k_unknown_key ? nullptr : config->asString(providers_key);
  if (names == nullptr) return {};

  HeldProviders held;
  // The manager is stored before any plugin is taken, so release() can give each one back to it.
  held.m_manager = master->getPluginManager();
  const std::unique_ptr<Firebird::IPluginSet, Release> set(held.m_manager->getPlugins(
      &status, Firebird::IPluginManager::TYPE_PROVIDER, names, config.get()));
  if (failed(status) || !set) return {};
  // The set itself is released when take() returns; the providers it handed out stay held here.
  while (Firebird::IPluginBase* provider = set->getPlugin(&status)) {
    // With 10 providers, the first 8 fill the array and the last 2 are given back at once.
    if (held.m_count < k_room) {
      held.m_providers[held.m_count++] = provider;
    } else {
      held.m_manager->releasePlugin(provider);
    }
    set->next(&status);
    // A failing step ends the walk, but the providers already stored stay held.
    if (failed(status)) break;
  }
  return held;
}

// The array is copied and the source's count is set to 0, so the source's destructor gives nothing
// back.
HeldProviders::HeldProviders(HeldProviders&& other) noexcept
    : m_manager(std::exchange(other.m_manager, nullptr)),
      m_providers(other.m_providers),
      m_count(std::exchange(other.m_count, 0)) {}

HeldProviders& HeldProviders::operator=(HeldProviders&& other) noexcept {
  if (this != &other) {
    // References already held are given back before the other holder's are taken over.
    release();
    m_manager = std::exchange(other.m_manager, nullptr);
    m_providers = other.m_providers;
    m_count = std::exchange(other.m_count, 0);
  }
  return *this;
}

HeldProviders::~HeldProviders() { release(); }

// Resetting the count makes a second call do nothing. An empty holder never touches its null
// manager.
void HeldProviders::release() noexcept {
  for (std::size_t i = 0; i < m_count; ++i) m_manager->releasePlugin(m_providers[i]);
  m_count = 0;
}

}  // namespace kestrune::fbapi
