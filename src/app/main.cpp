/*
 * Runs the process with the arguments after the program name and the window module's image.
 */
#include "app/process_lifecycle.hpp"
#include "app/window_module.hpp"

int main(int argc, char** argv) {
  return kestrune::app::run_process({argv + 1, argv + argc},
                                    kestrune::generated::window_module_image());
}
