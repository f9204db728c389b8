#pragma once

// Pelvane's small stand-ins for the framework's drawing objects: the bitmap file
// records, a 256-entry logical palette, a device-independent bitmap (DIB) and a
// device context that draws on the DIB selected into it. No toolkit is involved;
// a window toolkit shows a context's raster by reading bits(), width(), height()
// and stride() of its selected bitmap.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "pelvane/export.h"
#include "pelvane/pelvane.h"

#pragma pack(push, 1)

// The 14-byte file header of a BMP file.
struct BITMAPFILEHEADER {
  std::uint16_t bfType;  // "BM" (0x4D42)
  std::uint32_t bfSize;
  std::uint16_t bfReserved1;
  std::uint16_t bfReserved2;
  std::uint32_t bfOffBits;  // where the pixel lines start
};

// The 40-byte information header.
struct BITMAPINFOHEADER {
  std::uint32_t biSize;
  std::int32_t biWidth;
  std::int32_t biHeight;  // positive: bottom-up; negative: top-down
  std::uint16_t biPlanes;
  std::uint16_t biBitCount;
  std::uint32_t biCompression;
  std::uint32_t biSizeImage;
  std::int32_t biXPelsPerMeter;
  std::int32_t biYPelsPerMeter;
  std::uint32_t biClrUsed;
  std::uint32_t biClrImportant;
};

// The old 12-byte core header, followed in its file by 3-byte palette entries.
struct BITMAPCOREHEADER {
  std::uint32_t bcSize;
  std::uint16_t bcWidth;
  std::uint16_t bcHeight;
  std::uint16_t bcPlanes;
  std::uint16_t bcBitCount;
};

struct RGBQUAD {
  std::uint8_t rgbBlue;
  std::uint8_t rgbGreen;
  std::uint8_t rgbRed;
  std::uint8_t rgbReserved;
};

// The information header with room for a full 256-entry palette (1064 bytes).
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[256];
};

struct PALETTEENTRY {
  std::uint8_t peRed;
  std::uint8_t peGreen;
  std::uint8_t peBlue;
  std::uint8_t peFlags;
};

// A logical palette with room for 256 entries; palNumEntries says how many count.
struct LOGPALETTE {
  std::uint16_t palVersion;  // 0x300
  std::uint16_t palNumEntries;
  PALETTEENTRY palPalEntry[256];
};

#pragma pack(pop)

static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(BITMAPCOREHEADER) == 12);
static_assert(sizeof(BITMAPINFO) == 1064);
static_assert(sizeof(LOGPALETTE) == 4 + 256 * 4);

inline constexpr std::uint16_t kBitmapSignature = 0x4D42;  // "BM"
inline constexpr std::uint16_t kPaletteVersion = 0x300;

// A colour as 0x00bbggrr.
using COLORREF = std::uint32_t;
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr COLORREF rgbColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<COLORREF>(red) | static_cast<COLORREF>(green) << 8 | static_cast<COLORREF>(blue) << 16;
}
constexpr std::uint8_t redOf(COLORREF color) { return static_cast<std::uint8_t>(color); }
constexpr std::uint8_t greenOf(COLORREF color) { return static_cast<std::uint8_t>(color >> 8); }
constexpr std::uint8_t blueOf(COLORREF color) { return static_cast<std::uint8_t>(color >> 16); }

// A logical palette object: empty until a palette is created in it.
class PELVANE_EXPORT Palette {
 public:
  Palette() = default;

  // Takes the entries of `log`; false (and unchanged) when the object already
  // holds a palette or the entry count is not 1 to 256.
  bool createPalette(const LOGPALETTE& log);
  void deleteObject();

  bool isNull() const { return count_ == 0; }
  int entryCount() const { return count_; }
  const PALETTEENTRY& entry(int index) const { return entries_[static_cast<std::size_t>(index)]; }
  // The index of the entry nearest to `color` (squared distance; the first of equals).
  int nearestIndex(COLORREF color) const;

 private:
  std::array<PALETTEENTRY, 256> entries_{};
  int count_ = 0;
};

// A device-independent bitmap: an information header with its palette and the
// pixel lines in file order (line 0 is the bottom of the picture unless the
// height is negative), each padded to a multiple of 4 bytes.
class PELVANE_EXPORT Bitmap {
 public:
  Bitmap() = default;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  Bitmap(Bitmap&&) noexcept = default;
  Bitmap& operator=(Bitmap&&) noexcept = default;

  // Creates zeroed pixels for the geometry and palette of `info` (1, 4, 8 or 24
  // bits, uncompressed, lines of at most 65,535 bytes); false and empty when the
  // geometry is not supported or memory is short.
  bool create(const BITMAPINFO& info);
  // A 24-bit top-down bitmap, the kind drawn on by a memory context.
  bool createRgb(int width, int height);
  void release();

  bool isNull() const { return bits_ == nullptr; }
  int width() const { return info_.bmiHeader.biWidth; }
  int height() const { return height_; }  // always positive
  bool topDown() const { return info_.bmiHeader.biHeight < 0; }
  int bitsPerPixel() const { return info_.bmiHeader.biBitCount; }
  int stride() const { return stride_; }
  std::size_t byteCount() const { return static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_); }
  std::uint8_t* bits() { return bits_.get(); }
  const std::uint8_t* bits() const { return bits_.get(); }
  const BITMAPINFO& info() const { return info_; }

  // The line that shows as row `y` of the picture, counted from the top.
  std::uint8_t* scanLine(int y);
  const std::uint8_t* scanLine(int y) const;
  // The colour at column x of picture row y; CLR_INVALID outside the picture.
  COLORREF pixel(int x, int y) const;
  // Sets a pixel; palettized bitmaps take the nearest palette entry. Outside: ignored.
  void setPixel(int x, int y, COLORREF color);

 private:
  BITMAPINFO info_{};
  std::unique_ptr<std::uint8_t[]> bits_;
  int height_ = 0;
  int stride_ = 0;
};

// A memory device context: draws on the bitmap selected into it (not owned).
class PELVANE_EXPORT DeviceContext {
 public:
  DeviceContext() = default;
  explicit DeviceContext(Bitmap* bitmap) : bitmap_(bitmap) {}

  // Selects `bitmap` (or nothing) and returns the one selected before.
  Bitmap* selectBitmap(Bitmap* bitmap);
  Bitmap* bitmap() const { return bitmap_; }
  int width() const { return bitmap_ ? bitmap_->width() : 0; }
  int height() const { return bitmap_ ? bitmap_->height() : 0; }

  COLORREF getPixel(int x, int y) const;
  void setPixel(int x, int y, COLORREF color);
  void fillSolidRect(int left, int top, int width, int height, COLORREF color);

  // A solid one-pixel pen; lines are drawn up to, not including, their end point.
  void selectPen(COLORREF color) { pen_ = color; }
  void moveTo(int x, int y);
  void lineTo(int x, int y);

  // Stretches the source rectangle of a DIB (in picture coordinates, top row 0)
  // onto the destination rectangle by nearest pixel. Returns the number of
  // destination rows drawn; 0 when nothing is selected or the source is unusable.
  int stretchDIBits(int destX, int destY, int destWidth, int destHeight, int srcX, int srcY, int srcWidth,
                    int srcHeight, const void* bits, const BITMAPINFO& info);

 private:
  Bitmap* bitmap_ = nullptr;
  COLORREF pen_ = 0;
  int penX_ = 0;
  int penY_ = 0;
};
