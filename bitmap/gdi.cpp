/*
 * Implements a small software drawing layer over device-independent bitmaps held in memory.
 * Palette keeps a bounded set of entries and finds the nearest by squared RGB distance, Bitmap
 * owns one pixel buffer with its BITMAPINFO, and DeviceContext draws into whichever Bitmap is
 * selected into it. Drawing calls go through DeviceContext::setPixel to Bitmap::setPixel, which
 * clips to the bitmap and, for paletted depths, picks the nearest colour-table entry. Reads go
 * through dibPixel, which maps a row counted from the top onto the stored line for either layout;
 * stretchDIBits uses the same reader on a caller's DIB to scale it into the selected bitmap.
 */
#include "pelvane/gdi.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "bitmap/bmp_geometry.h"
#include "bitmap/misc.h"

namespace {

using pelvane::bitmap::BmpCheck;
using pelvane::bitmap::BmpGeometry;
using pelvane::bitmap::checkBmpFields;
using pelvane::bitmap::isStoredDepth;

// The largest possible result, 3 x 255 x 255 = 195,075, fits easily in an int.
int squaredDistance(COLORREF color, int red, int green, int blue) {
  const int dr = redOf(color) - red;
  const int dg = greenOf(color) - green;
  const int db = blueOf(color) - blue;
  return dr * dr + dg * dg + db * db;
}

// The geometry of a DIB as its header describes it; stride 0 when unusable.
struct DibGeometry {
  int width = 0;
  int height = 0;  // positive
  int bits = 0;
  int stride = 0;
  bool topDown = false;
};

// Any header the shared field check rejects, or a depth that isStoredDepth refuses, yields the
// default value with stride 0, which every caller treats as unusable.
DibGeometry geometryOf(const BITMAPINFOHEADER& header) {
  const BmpCheck check =
      checkBmpFields(header.biWidth, header.biHeight, header.biBitCount, header.biCompression, UINT64_MAX);
  if (!check || !isStoredDepth(check.geometry.bits)) return {};
  const BmpGeometry& found = check.geometry;
  return DibGeometry{found.width, found.height, found.bits, static_cast<int>(found.stride), found.topDown};
}

COLORREF paletteColour(const BITMAPINFO& info, int index) {
  const RGBQUAD& q = info.bmiColors[index];
  return rgbColor(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// The colour at (x, y) of a DIB whose geometry has been checked, y from the top.
COLORREF dibPixel(const BITMAPINFO& info, const DibGeometry& g, const std::uint8_t* bits, int x, int y) {
  const int line = g.topDown ? y : g.height - 1 - y;
  const std::uint8_t* row = bits + static_cast<std::ptrdiff_t>(line) * g.stride;
  switch (g.bits) {
    case 1:
      // Pixels are packed from the high bit down: x = 10 reads byte 1, shifted right by 7 - 2 = 5.
      return paletteColour(info, (row[x / 8] >> (7 - x % 8)) & 1);
    case 4:
      // An even x uses the high nibble and an odd x the low one.
      return paletteColour(info, x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
    case 8:
      return paletteColour(info, row[x]);
    default:
      // Any other depth is read as three bytes per pixel in the order blue, green, red.
      return rgbColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
  }
}

int nearestPaletteIndex(const BITMAPINFO& info, int entries, COLORREF color) {
  int best = 0;
  int bestDistance = INT_MAX;
  // Stops early on an exact match; on a tie the lower index is kept, because only a strictly
  // smaller distance replaces the best.
  for (int i = 0; i < entries && bestDistance > 0; ++i) {
    const RGBQUAD& q = info.bmiColors[i];
    const int distance = squaredDistance(color, q.rgbRed, q.rgbGreen, q.rgbBlue);
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace

bool Palette::createPalette(const LOGPALETTE& log) {
  // Refuses when entries are already held, so deleteObject must come first; it also refuses a
  // count of 0 or more than the fixed capacity.
  if (!isNull() || log.palNumEntries < 1 || log.palNumEntries > entries_.size()) return false;
  std::copy_n(log.palPalEntry, log.palNumEntries, entries_.begin());
  count_ = log.palNumEntries;
  return true;
}

void Palette::deleteObject() {
  entries_ = {};
  count_ = 0;
}

// Ties go to the lowest index; an empty palette answers 0.
int Palette::nearestIndex(COLORREF color) const {
  int best = 0;
  int bestDistance = INT_MAX;
  for (int i = 0; i < count_; ++i) {
    const PALETTEENTRY& e = entries_[static_cast<std::size_t>(i)];
    const int distance = squaredDistance(color, e.peRed, e.peGreen, e.peBlue);
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

bool Bitmap::create(const BITMAPINFO& info) {
  // Releasing first means that any failure below leaves the bitmap null rather than holding its
  // old contents.
  release();
  const DibGeometry g = geometryOf(info.bmiHeader);
  if (g.stride == 0) return false;
  const std::size_t size = static_cast<std::size_t>(g.stride) * static_cast<std::size_t>(g.height);
  // The trailing () zero-fills the buffer, so a new bitmap starts with every byte 0.
  bits_.reset(new (std::nothrow) std::uint8_t[size]());
  if (!bits_) return false;
  info_ = info;
  // The stored header is normalised to a plain info header, with no image size recorded.
  info_.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info_.bmiHeader.biSizeImage = 0;
  height_ = g.height;
  stride_ = g.stride;
  return true;
}

bool Bitmap::createRgb(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height asks for a top-down layout.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  // A height of 0 or less fails before create is reached, so the bitmap's previous contents are
  // kept.
  return height > 0 && create(info);
}

void Bitmap::release() {
  bits_.reset();
  info_ = {};
  height_ = 0;
  stride_ = 0;
}

// No bounds check: callers must already hold 0 <= y < height.
std::uint8_t* Bitmap::scanLine(int y) {
  const int line = topDown() ? y : height_ - 1 - y;
  return bits_.get() + static_cast<std::ptrdiff_t>(line) * stride_;
}

const std::uint8_t* Bitmap::scanLine(int y) const { return const_cast<Bitmap*>(this)->scanLine(y); }

COLORREF Bitmap::pixel(int x, int y) const {
  if (isNull() || x < 0 || y < 0 || x >= width() || y >= height_) return CLR_INVALID;
  // Rebuilds a DibGeometry from the stored fields so that dibPixel serves both Bitmap and
  // stretchDIBits.
  const DibGeometry geometry{width(), height_, bitsPerPixel(), stride_, topDown()};
  return dibPixel(info_, geometry, bits_.get(), x, y);
}

void Bitmap::setPixel(int x, int y, COLORREF color) {
  if (isNull() || x < 0 || y < 0 || x >= width() || y >= height_) return;
  std::uint8_t* row = scanLine(y);
  if (bitsPerPixel() == 24) {
    row[3 * x] = blueOf(color);
    row[3 * x + 1] = greenOf(color);
    row[3 * x + 2] = redOf(color);
    return;
  }
  // 1 << bits gives 2, 16 or 256 candidate entries for depths 1, 4 and 8.
  const int index = nearestPaletteIndex(info_, 1 << bitsPerPixel(), color);
  switch (bitsPerPixel()) {
    case 1: {
      // For x = 10 the mask is 0x80 >> 2 = 0x20; any nonzero index sets the bit, and index 0
      // clears it.
      const auto mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
      row[x / 8] = static_cast<std::uint8_t>(index ? row[x / 8] | mask : row[x / 8] & ~mask);
      break;
    }
    case 4: {
      std::uint8_t& byte = row[x / 2];
      // Keeps the other nibble of the shared byte and writes only the one this x owns.
      byte = static_cast<std::uint8_t>(x % 2 == 0 ? (byte & 0x0F) | index << 4 : (byte & 0xF0) | index);
      break;
    }
    default:
      row[x] = static_cast<std::uint8_t>(index);
  }
}

// Returns the bitmap that was selected before, so a caller can restore it later.
Bitmap* DeviceContext::selectBitmap(Bitmap* bitmap) { return std::exchange(bitmap_, bitmap); }

COLORREF DeviceContext::getPixel(int x, int y) const { return bitmap_ ? bitmap_->pixel(x, y) : CLR_INVALID; }

void DeviceContext::setPixel(int x, int y, COLORREF color) {
  if (bitmap_) bitmap_->setPixel(x, y, color);
}

void DeviceContext::fillSolidRect(int left, int top, int width, int height, COLORREF color) {
  const int x0 = std::max(left, 0);
  const int y0 = std::max(top, 0);
  // A zero or negative width or height leaves x1 <= x0 or y1 <= y0, so nothing is drawn.
  const int x1 = std::min(left + width, this->width());
  const int y1 = std::min(top + height, this->height());
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) setPixel(x, y, color);
  }
}

void DeviceContext::moveTo(int x, int y) {
  penX_ = x;
  penY_ = y;
}

// From (0, 0) to (3, 1) this plots (0, 0), (1, 0) and (2, 1), then stops at (3, 1) without drawing
// it; a line to the pen's own position draws nothing.
void DeviceContext::lineTo(int x, int y) {
  // Bresenham from the pen position; the end point is left for the next line.
  const int dx = std::abs(x - penX_);
  const int dy = -std::abs(y - penY_);
  const int stepX = penX_ < x ? 1 : -1;
  const int stepY = penY_ < y ? 1 : -1;
  int error = dx + dy;
  int cx = penX_;
  int cy = penY_;
  while (cx != x || cy != y) {
    setPixel(cx, cy, pen_);
    const int doubled = 2 * error;
    if (doubled >= dy) {
      error += dy;
      cx += stepX;
    }
    if (doubled <= dx) {
      error += dx;
      cy += stepY;
    }
  }
  moveTo(x, y);
}

int DeviceContext::stretchDIBits(int destX, int destY, int destWidth, int destHeight, int srcX, int srcY,
                                 int srcWidth, int srcHeight, const void* bits, const BITMAPINFO& info) {
  const DibGeometry g = geometryOf(info.bmiHeader);
  // The source rectangle must lie wholly inside the DIB, while the destination is only clipped to
  // the selected bitmap.
  if (!bitmap_ || !bits || g.stride == 0 || destWidth < 1 || destHeight < 1 || srcWidth < 1 || srcHeight < 1 ||
      srcX < 0 || srcY < 0 || srcX + srcWidth > g.width || srcY + srcHeight > g.height) {
    return 0;
  }
  const auto* pixels = static_cast<const std::uint8_t*>(bits);
  int rows = 0;
  // Starting at -destY skips destination rows above the top edge without reading source rows for
  // them.
  for (int dy = std::max(0, -destY); dy < destHeight && destY + dy < height(); ++dy) {
    // Nearest-neighbour scaling done in 64 bits so dy x srcHeight cannot overflow: with srcHeight
    // 100 and destHeight 50, dy = 10 reads source row srcY + 20.
    const int sy = srcY + static_cast<int>(static_cast<std::int64_t>(dy) * srcHeight / destHeight);
    for (int dx = std::max(0, -destX); dx < destWidth && destX + dx < width(); ++dx) {
      const int sx = srcX + static_cast<int>(static_cast<std::int64_t>(dx) * srcWidth / destWidth);
      bitmap_->setPixel(destX + dx, destY + dy, dibPixel(info, g, pixels, sx, sy));
    }
    // The result counts destination rows written after clipping, not rows of the source.
    ++rows;
  }
  return rows;
}
