#include "app/kestrune_app_config.hpp"

#include "build_settings.hpp"

namespace kestrune::app {

shell::AppConfig kestrune_app_config() {
  shell::AppConfig config;
  config.product_name = "Kestrune";
  config.version = build::k_version;
  config.identifier = "com.kestrune.tools.kestrune";
  config.short_name = "kestrune";
  config.description = "Kestrune de tamanho";
  config.window = shell::WindowConfig{
      .label = "main",
      .title = "Kestrune de tamanho",
      .page = "index.html",
      .width = 1240,
      .height = 800,
      .min_width = 1000,
      .min_height = 680,
      .decorated = false,  // the page draws its own title bar
      .resizable = true,
      .centred = true,
  };
  // The page's own title bar needs the four window actions; everything else
  // that changes the window (its title, its size) stays refused.
  config.granted = {
      "event.listen",         "event.unlisten",        "dialog.open",          "dialog.save",
      "dialog.message",       "window.minimize",       "window.toggle_maximize", "window.close",
      "window.start_dragging", "window.is_maximized",  "window.inner_size",    "window.outer_position",
      "window.title",
  };
  return config;
}

}  // namespace kestrune::app
