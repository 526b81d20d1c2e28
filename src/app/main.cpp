#include <cstdio>

int main() {
  std::fputs("kestrune: o modo de janela e o autoteste ainda nao estao disponiveis\n", stderr);
  return 1;
}
