/*
 * Turns the scanner's raw lines into the caller's blocks of delivered lines. lineGeometry decides
 * for each page how lines are handled: they pass straight through at 150 or 300 dpi, they are
 * enlarged from 300 dpi, or they are reduced from the native resolution just above the one asked.
 * It also fixes the raw and delivered line lengths. PageReader::getImage starts the page on the
 * first block. For every block it reads raw lines with ReadLines, which also shades them, then
 * realigns colour against lineDelay_ and scales with scaleBlock. Geometry, transfer parameters and
 * buffers persist between blocks until release.
 */
#include "driver/acquisition.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "driver/line_steps.h"

namespace q480x::driver {

namespace {

constexpr int kHighResolutionDpi = 300;
constexpr int kLowResolutionDpi = 150;
// Lead bytes the scanner sends before the first sensor pixel.
constexpr int kLeadBytes300 = 60;
constexpr int kLeadBytes150 = 30;
// The head starts this far (1/100 inch) above the scan area.
constexpr int kTopMargin = 2;
// Spare bytes behind the page buffers.
constexpr std::size_t kBufferSlack = 100;

// Multiplies in size_t so that large line indexes times line lengths do not overflow int.
std::size_t offsetOf(int line, int length) { return static_cast<std::size_t>(line) * static_cast<std::size_t>(length); }

// a × b / c without overflow for the block sizes at hand.
int scaled(long long a, long long b, long long c) { return static_cast<int>(a * b / c); }

// Colour lines arrive in three transfers into the same line, one per component, and the first
// failing transfer ends the read. Other kinds arrive in one whole transfer.
bool readRawLine(const TransferParams& params, std::uint8_t* line, const SensorWindow& window) {
  if (params.kind != PixelKind::Colour)
    return ReadComponentLine(params.port, params.mode, line, window.keep, window.skip, kComponentWhole);
  for (int component = 0; component < 3; ++component)
    if (!ReadComponentLine(params.port, params.mode, line, window.keep, window.skip, component)) return false;
  return true;
}

}  // namespace

PixelKind pixelKindOf(int scanMode) {
  switch (scanMode) {
    case kTrueColour: return PixelKind::Colour;
    case kGray: return PixelKind::Gray;
    default: return PixelKind::OneBit;
  }
}

int lineStride(int scanMode, int width) {
  switch (pixelKindOf(scanMode)) {
    // Example: width 10 gives 30 colour bytes padded to 32, 10 gray bytes padded to 12, and 2
    // bytes of bits padded to 4.
    case PixelKind::Colour: return (3 * width + 3) / 4 * 4;
    case PixelKind::Gray: return (width + 3) / 4 * 4;
    case PixelKind::OneBit: return ((width + 7) / 8 + 3) / 4 * 4;
  }
  return 0;
}

LineGeometry lineGeometry(const PageSettings& settings, int width) {
  LineGeometry g{};
  g.kind = pixelKindOf(settings.scanMode);
  g.resolution = settings.resolution;
  g.highResolution = g.resolution > kLowResolutionDpi;
  g.stride = lineStride(settings.scanMode, width);
  // The two native resolutions need no scaling. At 600 dpi with stride 400, the page is enlarged
  // from rawLen 400 × 300 / 600 = 200. At 200 dpi the 300-dpi path is read with rawLen stride ×
  // 300 / 200, and at 100 dpi the 150-dpi path with stride × 150 / 100.
  if (g.resolution == kLowResolutionDpi || g.resolution == kHighResolutionDpi) {
    g.proctype = Proctype::Direct;
    g.rawLen = g.stride;
  } else if (g.resolution > kHighResolutionDpi) {
    g.proctype = Proctype::Enlarge;
    g.rawLen = scaled(g.stride, kHighResolutionDpi, g.resolution);
  } else {
    g.proctype = Proctype::Reduce;
    g.rawLen = scaled(g.stride, g.highResolution ? kHighResolutionDpi : kLowResolutionDpi, g.resolution);
  }
  return g;
}

int rawLinesPerBlock(const LineGeometry& g, int lines) {
  switch (g.proctype) {
    case Proctype::Direct: return lines;
    // Example: 100 lines at 600 dpi need 50 raw lines, and 100 lines at 200 dpi need 150 raw lines
    // from the 300-dpi path. A small block at a high resolution rounds down, so 1 line at 1200 dpi
    // needs 0.
    case Proctype::Enlarge: return scaled(lines, kHighResolutionDpi, g.resolution);
    case Proctype::Reduce:
      return scaled(lines, g.highResolution ? kHighResolutionDpi : kLowResolutionDpi, g.resolution);
  }
  return 0;
}

int deliveredLines(const LineGeometry& g, int e, int rawLines, int lines) {
  if (g.proctype == Proctype::Direct) return e;
  // A full block is credited with exactly the lines asked, so rounding never loses a line. A short
  // read is scaled back instead: 30 raw lines at 600 dpi give 60.
  if (e == rawLines) return lines;
  return scaled(e, g.resolution, g.highResolution ? kHighResolutionDpi : kLowResolutionDpi);
}

SensorWindow sensorWindow(PixelKind kind, bool highResolution, int rawLen, int left) {
  const int sensor = highResolution ? kSensorPixels300 : kSensorPixels150;
  // left is in 1/100 inch. At 300 dpi, left 10 gives pixel 30 and a skip of 30 + 60 = 90 bytes, or
  // 11 for one-bit lines, which pack 8 pixels to a byte. keep never reaches past the sensor's end.
  const int d = highResolution ? left * 3 : left * kLowResolutionDpi / 100;
  const int perByte = kind == PixelKind::OneBit ? 8 : 1;
  SensorWindow w{};
  w.firstPixel = d;
  w.skip = (d + (highResolution ? kLeadBytes300 : kLeadBytes150)) / perByte;
  w.keep = std::clamp(kind == PixelKind::Colour ? rawLen / 3 : rawLen, 0, std::max(sensor - d, 0));
  return w;
}

void shadeLines(PixelKind kind, bool highResolution, const SensorWindow& window, const ShadingRecord& shading,
                std::uint8_t* lines, int count, int rawLen) {
  // One-bit lines get no shading correction.
  if (kind == PixelKind::OneBit) return;
  const WhiteReference white = whiteReference(shading, highResolution);
  for (int i = 0; i < count; ++i) {
    std::uint8_t* line = lines + offsetOf(i, rawLen);
    if (kind == PixelKind::Colour)
      shadeColourLine(line, window.keep, window.firstPixel, white);
    else
      shadeGrayLine(line, window.keep, window.firstPixel, white);
  }
}

int scaleBlock(const LineGeometry& g, std::uint8_t* buffer, const std::uint8_t* reduceBuffer, int e, int rawLines,
               int lines) {
  const int count = deliveredLines(g, e, rawLines, lines);
  switch (g.proctype) {
    case Proctype::Direct:
      break;
    case Proctype::Enlarge:
      // Raw line n sits at n × rawLen and widens to n × stride, further down the buffer. Working
      // from the last line back keeps raw lines that are not yet widened from being overwritten.
      for (int n = e - 1; n >= 0; --n)
        widenLine(g.kind, buffer + offsetOf(n, g.rawLen), g.rawLen, buffer + offsetOf(n, g.stride), g.stride);
      replicateLines(buffer, g.stride, e, count);
      break;
    case Proctype::Reduce:
      for (int i = 0; i < count; ++i) {
        const int raw = static_cast<int>(static_cast<long long>(i) * e / count);
        narrowLine(g.kind, reduceBuffer + offsetOf(raw, g.rawLen), g.rawLen, buffer + offsetOf(i, g.stride),
                   g.stride);
      }
      break;
  }
  return count;
}

int ReadLines(TransferParams& params, const ShadingRecord* shading, int left) {
  const int rawLen = params.bytesPerLine;
  const SensorWindow window = sensorWindow(params.kind, params.highResolution, rawLen, left);
  SetIOParam(params);
  int read = 0;
  // Lines fill the destination from its last slot backwards, so the block ends up bottom-up. The
  // first failed line ends the reading.
  while (read < params.lines &&
         readRawLine(params, params.destination + offsetOf(params.lines - 1 - read, rawLen), window))
    ++read;
  std::uint8_t* first = params.destination + offsetOf(params.lines - read, rawLen);
  if (shading) shadeLines(params.kind, params.highResolution, window, *shading, first, read, rawLen);
  // Example: 5 lines asked and 3 read fill slots 4, 3 and 2; they move to slots 0 to 2 with their
  // order kept.
  if (read > 0 && read < params.lines) std::memmove(params.destination, first, offsetOf(read, rawLen));
  return read;
}

void PageReader::release() {
  active_ = false;
  reduce_ = {};
  lineDelay_ = {};
}

void PageReader::readPrimingLine(const PageSettings& settings, const ShadingRecord& shading) {
  // Colour pages first read one line into lineDelay_ with a transfer set up for it alone.
  // startPage then sets up the page's own transfer.
  TransferParams priming = params_;
  priming.lines = 1;
  priming.destination = lineDelay_.data();
  SetIOParam(priming);
  StartTransfer(priming.port);
  ReadLines(priming, &shading, settings.left);
}

bool PageReader::startPage(std::uint16_t port, InterfaceMode mode, int width, int height,
                           const PageSettings& settings, const ShadingRecord& shading) {
  SetExposureTime(port, shading.exposure[kRed], shading.exposure[kGreen], shading.exposure[kBlue]);
  // Without a ready sheet the page does not start, and getImage answers page ended.
  if (ReverseCommand_LPT(port, REG_PAPER, mode) != PAPER_READY) return false;
  SkipToTop(port, settings.top + kTopMargin);

  geometry_ = lineGeometry(settings, width);
  width_ = width;
  remaining_ = height;
  params_ = {};
  params_.port = port;
  params_.mode = mode;
  params_.kind = geometry_.kind;
  params_.highResolution = geometry_.highResolution;
  // The halftone choice is passed on only in halftone mode.
  params_.halftone = settings.scanMode == kHalftone ? settings.halftone : 0;
  params_.bytesPerLine = geometry_.rawLen;
  if (geometry_.kind == PixelKind::Colour) {
    // lineDelay_ holds two raw colour lines plus slack. It is filled by the priming read and
    // handed to realignColourLines on every block.
    lineDelay_.assign(2 * static_cast<std::size_t>(geometry_.rawLen) + kBufferSlack, 0);
    readPrimingLine(settings, shading);
  }
  SetIOParam(params_);
  StartTransfer(port);
  active_ = true;
  return true;
}

std::uint8_t* PageReader::rawDestination(std::uint8_t* buffer, int rawLines) {
  // Direct and enlarged blocks read straight into the caller's buffer, because their raw lines are
  // neither more nor longer than the delivered ones. Reduced blocks have more and longer raw lines
  // than that buffer holds, so they read into reduce_.
  if (geometry_.proctype != Proctype::Reduce) return buffer;
  // Blocks may grow from one to the next; the buffer grows with them.
  const std::size_t needed = offsetOf(rawLines, geometry_.rawLen) + kBufferSlack;
  if (reduce_.size() < needed) reduce_.assign(needed, 0);
  return reduce_.data();
}

int PageReader::getImage(std::uint16_t port, InterfaceMode mode, std::uint8_t* buffer, int lines, int width,
                         int height, bool firstBlock, const PageSettings& settings, const ShadingRecord& shading) {
  if (firstBlock) release();
  linesStopped_ = false;
  if (lines <= 0 || width <= 0 || width > kMaxLineWidth) return Q480X_BLOCK_PAGE_ENDED;
  lines = std::min(lines, Q480X_MAX_BLOCK_LINES);
  if (firstBlock && !startPage(port, mode, width, height, settings, shading)) return Q480X_BLOCK_PAGE_ENDED;
  // Lines of another width would not fit the caller's buffer as the page lays them out.
  if (!active_ || width != width_) return Q480X_BLOCK_PAGE_ENDED;

  const int rawLines = rawLinesPerBlock(geometry_, lines);
  // An enlarged block too small to need one raw line delivers nothing.
  if (rawLines <= 0) return 0;
  std::uint8_t* raw = nullptr;
  try {
    raw = rawDestination(buffer, rawLines);
  } catch (const std::bad_alloc&) {
    release();
    return 0;
  }
  params_.lines = rawLines;
  params_.destination = raw;
  const int e = ReadLines(params_, &shading, settings.left);
  linesStopped_ = e < rawLines;

  int count = e;
  if (e > 0) {
    // Colour realignment works on the raw lines, before any scaling.
    if (geometry_.kind == PixelKind::Colour) realignColourLines(raw, e, geometry_.rawLen, lineDelay_.data());
    count = scaleBlock(geometry_, buffer, reduce_.data(), e, rawLines, lines);
  }
  // The page counts down by the lines asked, not the lines delivered. A short read or the page's
  // last block releases the reader, so any later block without firstBlock finds it inactive.
  remaining_ -= lines;
  if (e < rawLines || remaining_ <= 0) release();
  return count;
}

}  // namespace q480x::driver
