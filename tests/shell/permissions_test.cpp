/*
 * Checks check_grant against the operations granted in the application configuration. A granted
 * operation passes. A known operation that is not granted gets "operação não permitida", and a
 * name outside the known operations gets "operação desconhecida". The second test checks that
 * every granted name is in k_operations.
 */
#include "shell/permissions.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/kestrune_app_config.hpp"

namespace {

TEST(Grants, MainWindowGetsTheTitleBarAndDialogsButCannotReshapeItself) {
  const auto config = kestrune::app::kestrune_app_config();
  struct Case {
    std::string_view operation;
    std::optional<std::string_view> refusal;
  };
  // "Window.minimize" is refused as unknown, so names are matched case by case. window.set_title
  // and window.set_size are known but not granted.
  constexpr Case cases[] = {
      {"event.listen", std::nullopt},
      {"event.unlisten", std::nullopt},
      {"dialog.open", std::nullopt},
      {"dialog.save", std::nullopt},
      {"dialog.message", std::nullopt},
      {"window.minimize", std::nullopt},
      {"window.toggle_maximize", std::nullopt},
      {"window.close", std::nullopt},
      {"window.start_dragging", std::nullopt},
      {"window.is_maximized", std::nullopt},
      {"window.set_title", "operação não permitida: window.set_title"},
      {"window.set_size", "operação não permitida: window.set_size"},
      {"window.set_position", "operação desconhecida: window.set_position"},
      {"Window.minimize", "operação desconhecida: Window.minimize"},
      {"analyze", "operação desconhecida: analyze"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    const auto outcome = kestrune::shell::check_grant(config.granted, c.operation);
    ASSERT_EQ(outcome.has_value(), !c.refusal.has_value());
    if (c.refusal) {
      EXPECT_EQ(outcome.error(), *c.refusal);
    }
  }
}

TEST(Grants, EveryGrantNamesAnOperationTheShellOffers) {
  // Guards the configuration: a granted name missing from k_operations would fail here.
  for (const auto& granted : kestrune::app::kestrune_app_config().granted) {
    EXPECT_NE(std::ranges::find(kestrune::shell::k_operations, granted), std::end(kestrune::shell::k_operations))
        << granted;
  }
}

}  // namespace
