#include <string>
#include <vector>

#include "app/process_lifecycle.hpp"
#include "app/window_module.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return kestrune::app::run_process(args, kestrune::generated::window_module_image());
}
