#include <string>
#include <vector>

#include "app/selftest.hpp"
#include "app/window_module.hpp"
#include "platform/character_type.hpp"

int main(int argc, char** argv) {
  using namespace kestrune;
  platform::use_utf8_character_type();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args.front() == "--selftest")
    return app::run_selftest(std::span(args).subspan(1));
  return app::run_window_module(generated::window_module_image());
}
