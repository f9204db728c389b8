#pragma once

// One page read from the driver as SANE delivers it: rows top to bottom without row
// padding, red-green-blue, one bit per pixel with 1 for black. The driver's blocks
// are bottom-up bitmap lines; one block is held at a time.

#include <sane/sane.h>

#include <cstdint>
#include <memory>

#include "q480x/q480x.h"

namespace sane_q480x {

enum class PixelLayout {
  Colour,     // driver: blue, green, red
  Gray,       // driver: 8 bits
  Bits,       // driver: 1 bit per pixel, 1 for white
  Threshold,  // driver: 8 bits gray, given out as 1 bit against a threshold
};

struct PageFormat {
  PixelLayout layout = PixelLayout::Gray;
  int width = 0;   // pixels per line
  int height = 0;  // lines
  int threshold = 128;  // Threshold: levels below it are black
};

SANE_Parameters parametersOf(const PageFormat& format);

// Bytes of one driver line: the bitmap line stride (padded to four bytes).
int driverStride(PixelLayout layout, int width);

// Lines asked of the driver per block: the blocks Pelvane's pipeline asks for the same
// page, so a page costs the driver as many round trips through SANE as through Pelvane.
int plannedBlockLines(const PageFormat& format);

// `planned` lines brought to a whole number of the sensor's lines at `resolution`:
// the driver reads a block's lines at the sensor's resolution rounded down and still
// fills the block, so blocks of other sizes stretch the page a little (three lines
// of a Letter sheet at 100 dpi), which shows once the page ends with the sheet.
int wholeBlockLines(int planned, int resolution);

class PageStream {
 public:
  // `settings` is the record the page was started with; it stays alive for the page.
  PageStream(const q480x::EntryPoints& io, const Q480X_ScanSettings& settings, const PageFormat& format,
             int blockLines);

  // Copies up to `max` bytes of the page: GOOD with *len > 0, EOF once every line
  // has been given or the driver's lines have stopped, or the status of a driver
  // fault with *len = 0. Whether lines that stopped early were the sheet's end or a
  // jam, the driver tells when the sheet is fed out.
  SANE_Status read(SANE_Byte* out, SANE_Int max, SANE_Int* len);

  int linesGiven() const { return linesGiven_; }

 private:
  SANE_Status nextLine();
  SANE_Status nextBlock();
  void convertLine(const std::uint8_t* in);

  const q480x::EntryPoints& io_;
  const Q480X_ScanSettings& settings_;
  PageFormat format_;
  int stride_;
  int bytesPerLine_;
  int blockLines_;
  std::unique_ptr<std::uint8_t[]> block_;
  int blockLeft_ = 0;       // lines of the block not yet given, taken from its end
  int linesFetched_ = 0;    // lines the driver has delivered
  int linesGiven_ = 0;      // lines converted for the front end
  bool driverEnded_ = false;
  SANE_Status fault_ = SANE_STATUS_GOOD;  // once the driver fails, every later read fails
  std::unique_ptr<std::uint8_t[]> line_;
  int lineOffset_ = 0;      // bytes of line_ already given
};

}  // namespace sane_q480x
