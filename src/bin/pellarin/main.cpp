#include <cstdio>

// The window and the tuner around it are not built yet.
int main() {
  std::fputs("Pellarin: the analysis core builds; the tuner window is not there yet.\n", stderr);
  return 0;
}
