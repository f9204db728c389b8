/*
 * Turns the driver's bottom-up, padded bitmap blocks into SANE lines. `parametersOf` describes the
 * output, `driverStride` the driver's lines, and `plannedBlockLines` with `wholeBlockLines` choose
 * the block size. `PageStream::read` copies from `line_`, calling `nextLine` when it is used up;
 * `nextLine` takes lines from the end of the held block, calling `nextBlock` when the block is
 * empty, and `convertLine` rewrites each line into SANE's layout.
 */
#include "sane/page_stream.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "sane/driver.h"

namespace sane_q480x {

namespace {

// The driver reads at one of the sensor's resolutions and scales to the one asked.
constexpr int kLowSensorDpi = 150;
constexpr int kHighSensorDpi = 300;

int bitBytes(int width) { return (width + 7) / 8; }

// The bits of the last byte behind the line's last pixel.
std::uint8_t lastByteMask(int width) {
  const int used = width % 8;
  // Width 10: used is 2, mask 0xC0 keeps the first two bits.
  return used == 0 ? 0xFF : static_cast<std::uint8_t>(0xFF << (8 - used));
}

}  // namespace

int driverStride(PixelLayout layout, int width) {
  switch (layout) {
    // Each row is padded to four bytes: colour width 101 is 303 bytes, stride 304.
    case PixelLayout::Colour: return (3 * width + 3) / 4 * 4;
    case PixelLayout::Gray:
    case PixelLayout::Threshold: return (width + 3) / 4 * 4;
    case PixelLayout::Bits: return (bitBytes(width) + 3) / 4 * 4;
  }
  return 0;
}

SANE_Parameters parametersOf(const PageFormat& f) {
  SANE_Parameters p{};
  p.format = f.layout == PixelLayout::Colour ? SANE_FRAME_RGB : SANE_FRAME_GRAY;
  p.last_frame = SANE_TRUE;
  p.pixels_per_line = f.width;
  p.lines = f.height;
  switch (f.layout) {
    case PixelLayout::Colour: p.depth = 8; p.bytes_per_line = 3 * f.width; break;
    case PixelLayout::Gray: p.depth = 8; p.bytes_per_line = f.width; break;
    case PixelLayout::Bits:
    case PixelLayout::Threshold: p.depth = 1; p.bytes_per_line = bitBytes(f.width); break;
  }
  return p;
}

int plannedBlockLines(const PageFormat& format) {
  return q480x::planBlocks(format.height, driverStride(format.layout, format.width), false)
      .linesPerBlock;
}

int wholeBlockLines(int planned, int resolution) {
  if (resolution <= 0) return std::max(planned, 1);
  // Resolution 100: sensor 150, gcd 50, step 2, so 25 planned lines become 24. At 1200: sensor
  // 300, step 4.
  const int sensor = resolution > kLowSensorDpi ? kHighSensorDpi : kLowSensorDpi;
  const int step = resolution / std::gcd(resolution, sensor);
  return std::max(planned / step, 1) * step;
}

PageStream::PageStream(const q480x::EntryPoints& io, const Q480X_ScanSettings& settings,
                       const PageFormat& format, int blockLines)
    : io_(io), settings_(settings), format_(format), stride_(driverStride(format.layout, format.width)),
      bytesPerLine_(parametersOf(format).bytes_per_line), blockLines_(std::clamp(blockLines, 1, Q480X_MAX_BLOCK_LINES)) {
  // The block holds `blockLines_` driver lines, clamped to 1 through Q480X_MAX_BLOCK_LINES.
  block_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(blockLines_) * stride_);
  line_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(bytesPerLine_));
  // Starts as though a line were fully given, so the first read fetches one.
  lineOffset_ = bytesPerLine_;
}

SANE_Status PageStream::read(SANE_Byte* out, SANE_Int max, SANE_Int* len) {
  *len = 0;
  while (*len < max) {
    if (lineOffset_ == bytesPerLine_) {
      if (linesGiven_ == format_.height) break;
      if (const SANE_Status status = nextLine(); status != SANE_STATUS_GOOD) {
        if (*len > 0) break;  // the fault or the sheet's end is answered by the next call
        return status;
      }
    }
    const int n = std::min(max - *len, bytesPerLine_ - lineOffset_);
    std::memcpy(out + *len, line_.get() + lineOffset_, static_cast<std::size_t>(n));
    *len += n;
    lineOffset_ += n;
  }
  return *len > 0 ? SANE_STATUS_GOOD : SANE_STATUS_EOF;
}

SANE_Status PageStream::nextLine() {
  // Once a fault is kept, every later line answers with it.
  if (fault_ != SANE_STATUS_GOOD) return fault_;
  if (blockLeft_ == 0 && !driverEnded_) {
    fault_ = nextBlock();
    if (fault_ != SANE_STATUS_GOOD) return fault_;
  }
  // The sheet ended above the area's bottom: so does the page.
  if (blockLeft_ == 0) return SANE_STATUS_EOF;
  --blockLeft_;
  // The block is bottom-up, so its last stored line is the topmost one not yet given.
  convertLine(block_.get() + static_cast<std::size_t>(blockLeft_) * stride_);
  ++linesGiven_;
  lineOffset_ = 0;
  return SANE_STATUS_GOOD;
}

SANE_Status PageStream::nextBlock() {
  // Never asks past the page's height.
  const int asked = std::min(blockLines_, format_.height - linesFetched_);
  const short answer = io_.getImageBlock(block_.get(), asked, &settings_, format_.width, format_.height);
  // Any answer that is not positive, other than page ended, is a driver fault.
  if (answer != Q480X_BLOCK_PAGE_ENDED && answer <= 0) return statusOfDriverCode(answer);
  const int lines = answer == Q480X_BLOCK_PAGE_ENDED ? 0 : std::min<int>(answer, asked);
  // A short block means no further block is asked for; nextLine then answers EOF.
  driverEnded_ = lines < asked;
  linesFetched_ += lines;
  blockLeft_ = lines;
  return SANE_STATUS_GOOD;
}

void PageStream::convertLine(const std::uint8_t* in) {
  std::uint8_t* out = line_.get();
  const int width = format_.width;
  switch (format_.layout) {
    case PixelLayout::Colour:
      for (int x = 0; x < width; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
      break;
    case PixelLayout::Gray: std::memcpy(out, in, static_cast<std::size_t>(width)); break;
    case PixelLayout::Bits:
      // The driver's 1 means white, so bits are inverted; the mask clears the padding bits this
      // sets.
      for (int i = 0; i < bytesPerLine_; ++i) out[i] = static_cast<std::uint8_t>(~in[i]);
      out[bytesPerLine_ - 1] &= lastByteMask(width);
      break;
    case PixelLayout::Threshold:
      std::memset(out, 0, static_cast<std::size_t>(bytesPerLine_));
      for (int x = 0; x < width; ++x)
        if (in[x] < format_.threshold) out[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      break;
  }
}

}  // namespace sane_q480x
