// Writes the virtual scanner's sample sheet as a 24-bit, 300-dpi BMP file.
#include <cstdio>
#include <fstream>

#include "sim/sample_sheet.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sheetgen OUTPUT.bmp\n");
    return 2;
  }
  const std::vector<std::uint8_t> bytes = sim::encodeBmp(sim::sampleSheet());
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "sheetgen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
