// A host built against the installed headers and libraries only.
#include <cstdio>

#include "pelvane/TBitmapFile.h"
#include "pelvane/ThumbnailFile.h"
#include "pelvane/pelvane.h"

int main() {
  char text[160];
  SCAN_GetScanErrorString(5, text);
  std::printf("%s / %u\n", text, GetBMPBytesPerLine(24, 2550));
  return 0;
}
