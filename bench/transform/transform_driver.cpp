// Runs one page transform or one 256-colour copy on a file, for side-by-side
// comparisons with other tools (compare.sh), or makes a benchmark page.
//
//   transform_driver make BITS WIDTH HEIGHT FILE
//   transform_driver l90|r90|180|vmirror|hmirror FILE
//   transform_driver color256 SOURCE DESTINATION

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "page_maker.h"
#include "pelvane/TBitmapFile.h"
#include "pelvane/pelvane.h"

namespace {

int usage() {
  std::fputs(
      "usage: transform_driver make BITS WIDTH HEIGHT FILE\n"
      "       transform_driver l90|r90|180|vmirror|hmirror FILE\n"
      "       transform_driver color256 SOURCE DESTINATION\n",
      stderr);
  return 2;
}

using Transform = int (*)(const char*, HostWindow);

Transform transformNamed(std::string_view name) {
  if (name == "l90") return DoRotateBmpFileL90;
  if (name == "r90") return DoRotateBmpFileR90;
  if (name == "180") return DoRotateBmpFile180;
  if (name == "vmirror") return DoVMirror;
  if (name == "hmirror") return DoHMirror;
  return nullptr;
}

int reduceColours(const char* source, const char* destination) {
  TBitmapFile bitmap;
  return bitmap.Open(source) == 1 && bitmap.Write(nullptr, 0, destination, 0) == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  transformbench::installQuietUi();
  const std::string_view command = argv[1];
  if (command == "make" && argc == 6) {
    transformbench::makePage(argv[5], std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    return 0;
  }
  if (command == "color256" && argc == 4) return reduceColours(argv[2], argv[3]);
  const Transform transform = transformNamed(command);
  if (transform == nullptr || argc != 3) return usage();
  return transform(argv[2], nullptr) == 1 ? 0 : 1;
}
