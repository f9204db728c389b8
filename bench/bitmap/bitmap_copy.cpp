// Copies a file with DoCopyFile, for timing against cp: bitmap_copy SOURCE DESTINATION.

#include <cstdio>

#include "tests/support/quiet_ui.h"
#include "pelvane/pelvane.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE DESTINATION\n", argv[0]);
    return 2;
  }
  quiet::useQuietUi();
  return DoCopyFile(argv[1], argv[2], nullptr) == 1 ? 0 : 1;
}
