#include <cstdio>
#include <string>
#include <vector>

#include "app/selftest.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args.front() == "--selftest")
    return kestrune::app::run_selftest(std::span(args).subspan(1));
  std::fputs("kestrune: o modo de janela ainda nao esta disponivel; use --selftest\n", stderr);
  return 1;
}
