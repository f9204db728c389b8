// Runs one page transform, one 256-colour copy or one thumbnail on a file, for
// side-by-side comparisons with other tools (scripts/bench-compare), or makes a
// benchmark page. `empty` does nothing: the program's own start and memory.
//
//   transform_driver make BITS WIDTH HEIGHT FILE
//   transform_driver l90|r90|180|vmirror|hmirror FILE
//   transform_driver color256 SOURCE DESTINATION
//   transform_driver thumbnail FILE
//   transform_driver empty

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "page_maker.h"
#include "pelvane/TBitmapFile.h"
#include "pelvane/ThumbnailFile.h"
#include "pelvane/pelvane.h"

namespace {

int usage() {
  std::fputs(
      "usage: transform_driver make BITS WIDTH HEIGHT FILE\n"
      "       transform_driver l90|r90|180|vmirror|hmirror FILE\n"
      "       transform_driver color256 SOURCE DESTINATION\n"
      "       transform_driver thumbnail FILE\n"
      "       transform_driver empty\n",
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

int thumbnail(const char* page) {
  TBitmapFile bitmap;
  std::vector<RGBTRIPLE> image(kThumbnailPixels);
  return bitmap.Open(page) == 1 && bitmap.GetThumbNail(nullptr, image.data(), 0, 0, nullptr) > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "empty") return 0;
  if (argc < 3) return usage();
  transformbench::installQuietUi();
  const std::string_view command = argv[1];
  if (command == "make" && argc == 6) {
    transformbench::makePage(argv[5], std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    return 0;
  }
  if (command == "color256" && argc == 4) return reduceColours(argv[2], argv[3]);
  if (command == "thumbnail" && argc == 3) return thumbnail(argv[2]);
  const Transform transform = transformNamed(command);
  if (transform == nullptr || argc != 3) return usage();
  return transform(argv[2], nullptr) == 1 ? 0 : 1;
}
