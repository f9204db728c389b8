#pragma once

// Image acquisition: reading raw lines at one of the scanner's two native
// resolutions, shading correction, colour realignment and scaling to the requested
// resolution, delivered as blocks of bottom-up bitmap lines.

#include <cstdint>
#include <vector>

#include "driver/settings.h"
#include "driver/shading.h"
#include "link/scanner_link.h"

namespace q480x::driver {

// The widest line the scanner can give: 8.5 inches at 1200 dpi.
inline constexpr int kMaxLineWidth = 10200;

PixelKind pixelKindOf(int scanMode);

// Bytes per delivered line of `width` pixels, padded to four bytes.
int lineStride(int scanMode, int width);

enum class Proctype { Direct = 0, Reduce = 1, Enlarge = 2 };

// How one page travels from the sensor to the caller's lines.
struct LineGeometry {
  PixelKind kind;
  int resolution;
  bool highResolution;  // the 300-dpi sensor path
  Proctype proctype;
  int stride;  // bytes per delivered line
  int rawLen;  // bytes per raw line
};

LineGeometry lineGeometry(const PageSettings& settings, int width);
int rawLinesPerBlock(const LineGeometry& geometry, int lines);
// Lines a block delivers from `e` raw lines read of `rawLines` asked.
int deliveredLines(const LineGeometry& geometry, int e, int rawLines, int lines);

// Where the kept bytes of a raw line lie on the sensor.
struct SensorWindow {
  int firstPixel;  // sensor pixel of the first kept byte
  int skip;        // lead bytes the scanner sends first, dropped
  int keep;        // bytes kept per transfer (per colour component in colour)
};

SensorWindow sensorWindow(PixelKind kind, bool highResolution, int rawLen, int left);

// Shading correction of `count` raw lines of `rawLen` bytes.
void shadeLines(PixelKind kind, bool highResolution, const SensorWindow& window, const ShadingRecord& shading,
                std::uint8_t* lines, int count, int rawLen);

// Scales `e` raw lines to the delivered lines of the block, in place in `buffer`
// (direct and enlarge) or from `reduceBuffer` (reduce). Returns the lines delivered.
int scaleBlock(const LineGeometry& geometry, std::uint8_t* buffer, const std::uint8_t* reduceBuffer, int e,
               int rawLines, int lines);

// Reads `params.lines` raw lines into `params.destination`, the first line read
// last in memory; shading-corrected when `shading` is given. Lines read after a
// short transfer are moved to the start. Returns the lines read.
int ReadLines(TransferParams& params, const ShadingRecord* shading, int left);

// The page in progress, kept between the blocks of one page.
class PageReader {
 public:
  // Delivers the next block of the page into `buffer` (lines × stride bytes): the
  // number of lines, or 0 or Q480X_BLOCK_PAGE_ENDED when none came.
  int getImage(std::uint16_t port, InterfaceMode mode, std::uint8_t* buffer, int lines, int width, int height,
               bool firstBlock, const PageSettings& settings, const ShadingRecord& shading);

  // Lets go of the page and its buffers.
  void release();

  // The last block's lines stopped before the page's end: the scanner sent no more.
  bool linesStopped() const { return linesStopped_; }

 private:
  bool startPage(std::uint16_t port, InterfaceMode mode, int width, int height, const PageSettings& settings,
                 const ShadingRecord& shading);
  void readPrimingLine(const PageSettings& settings, const ShadingRecord& shading);
  std::uint8_t* rawDestination(std::uint8_t* buffer, int rawLines);

  bool active_ = false;
  bool linesStopped_ = false;
  int width_ = 0;
  long long remaining_ = 0;
  LineGeometry geometry_{};
  TransferParams params_{};
  std::vector<std::uint8_t> reduce_;
  std::vector<std::uint8_t> lineDelay_;
};

}  // namespace q480x::driver
