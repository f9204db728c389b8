// Feeds arbitrary bytes to the virtual scanner's reader of sheet files.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "sim/sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const std::optional<sim::Sheet> sheet = sim::decodeBmp(std::span(data, size), error);
  if (sheet) (void)sheet->at(sheet->width() - 1, sheet->height() - 1);
  return 0;
}
