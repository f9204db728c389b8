#pragma once

// The one reader of BMP geometry: which headers, depths, sizes and line lengths
// a BMP file may have before anything here reads its pixels. Every reader of
// stored pages (page files, transforms, the drawing code, the virtual scanner's
// sheets) asks it first and then refuses what it cannot handle itself. All sizes
// are worked out in 64 bits from the file's own fields.
// Header only: the virtual scanner uses it without linking the bitmap library.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pelvane::bitmap {

inline constexpr std::uint32_t kPlainInfoHeaderSize = 40;
inline constexpr std::uint32_t kOldInfoHeaderSize = 12;
// The longest pixel line any reader accepts (the stride is a 16-bit quantity).
inline constexpr std::uint64_t kLongestLine = 65535;
// Bytes of the file header and a plain information header: all the reader looks at.
inline constexpr std::size_t kGeometryHeadBytes = 14 + kPlainInfoHeaderSize;

// Why a file is refused, in the order the checks run.
enum class BmpFault {
  None,
  NotBmp,      // no signature, an unknown or truncated header
  Compressed,  // pixels not stored plainly
  Depth,       // bits per pixel other than 1, 4, 8, 24 or 32
  Size,        // empty, a line too long, or lines missing from the file
};

struct BmpGeometry {
  std::int32_t width = 0;   // pixels, at least 1
  std::int32_t height = 0;  // lines, at least 1
  bool topDown = false;     // stored height negative: the first line is the top
  int bits = 0;
  std::uint32_t infoSize = 0;  // 12 for the old header, 40 or more otherwise
  std::uint32_t pixelOffset = 0;
  std::uint64_t stride = 0;  // bytes per stored line, padded to 4
  std::uint64_t fileLength = 0;

  bool oldHeader() const { return infoSize == kOldInfoHeaderSize; }
  std::uint64_t pixelBytes() const { return stride * static_cast<std::uint64_t>(height); }
};

struct BmpCheck {
  BmpFault fault = BmpFault::NotBmp;
  BmpGeometry geometry;
  explicit operator bool() const { return fault == BmpFault::None; }
};

// Depths whose pixels are stored here; 32 bits is read by the virtual scanner only.
constexpr bool isStoredDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }
constexpr bool isKnownDepth(int bits) { return isStoredDepth(bits) || bits == 32; }

// Bytes per line of `width` pixels of `bits` each, padded to 4; 0 for an
// unknown depth or a width below 1.
constexpr std::uint64_t strideFor(int bits, std::int64_t width) {
  if (!isKnownDepth(bits) || width < 1) return 0;
  return (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bits) + 31) / 32 * 4;
}

// True when a picture of this depth and size has lines any reader accepts.
constexpr bool linesFit(int bits, std::int64_t width, std::int64_t height) {
  const std::uint64_t stride = strideFor(bits, width);
  return stride != 0 && stride <= kLongestLine && height >= 1 && height <= INT32_MAX;
}

// The geometry of a picture from its header fields (as a 40-byte header stores
// them; the caller widens the old header's 16-bit fields); `pixelRoom` is how
// many bytes the pixels may take.
constexpr BmpCheck checkBmpFields(std::int64_t width, std::int64_t height, int bits, std::uint32_t compression,
                                  std::uint64_t pixelRoom) {
  BmpCheck check;
  if (compression != 0) {
    check.fault = BmpFault::Compressed;
    return check;
  }
  if (!isKnownDepth(bits)) {
    check.fault = BmpFault::Depth;
    return check;
  }
  const bool topDown = height < 0;
  const std::int64_t lines = topDown ? -height : height;
  if (!linesFit(bits, width, lines)) {
    check.fault = BmpFault::Size;
    return check;
  }
  BmpGeometry& g = check.geometry;
  g.width = static_cast<std::int32_t>(width);
  g.height = static_cast<std::int32_t>(lines);
  g.topDown = topDown;
  g.bits = bits;
  g.stride = strideFor(bits, width);
  check.fault = g.pixelBytes() <= pixelRoom ? BmpFault::None : BmpFault::Size;
  return check;
}

namespace geometry_detail {

constexpr std::uint32_t u16At(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8;
}

constexpr std::uint32_t u32At(std::span<const std::uint8_t> b, std::size_t at) {
  return u16At(b, at) | u16At(b, at + 2) << 16;
}

}  // namespace geometry_detail

// Reads the geometry from the first bytes of a file (`head`, at least the file
// header and the information header, up to kGeometryHeadBytes) of `fileLength`
// bytes. Accepts the signatures "BM" and "CH", the old 12-byte header and
// headers of 40 bytes or more, and a pixel offset past the headers that leaves
// room in the file for every line.
constexpr BmpCheck readBmpGeometry(std::span<const std::uint8_t> head, std::uint64_t fileLength) {
  using geometry_detail::u16At;
  using geometry_detail::u32At;
  BmpCheck refused;
  if (head.size() < 14 + kOldInfoHeaderSize) return refused;
  const std::uint32_t signature = u16At(head, 0);
  if (signature != 0x4D42 && signature != 0x4843) return refused;
  const std::uint32_t pixelOffset = u32At(head, 10);
  const std::uint32_t infoSize = u32At(head, 14);
  std::int64_t width = 0;
  std::int64_t height = 0;
  int bits = 0;
  std::uint32_t compression = 0;
  if (infoSize == kOldInfoHeaderSize) {
    width = u16At(head, 18);
    height = u16At(head, 20);
    bits = static_cast<int>(u16At(head, 24));
  } else if (infoSize >= kPlainInfoHeaderSize && head.size() >= kGeometryHeadBytes) {
    width = static_cast<std::int32_t>(u32At(head, 18));
    height = static_cast<std::int32_t>(u32At(head, 22));
    bits = static_cast<int>(u16At(head, 28));
    compression = u32At(head, 30);
  } else {
    return refused;
  }
  if (std::uint64_t{pixelOffset} < 14 + std::uint64_t{infoSize} || pixelOffset > fileLength) return refused;
  BmpCheck check = checkBmpFields(width, height, bits, compression, fileLength - pixelOffset);
  check.geometry.infoSize = infoSize;
  check.geometry.pixelOffset = pixelOffset;
  check.geometry.fileLength = fileLength;
  return check;
}

// The largest pixel offset of a page: both headers and 256 palette entries.
inline constexpr std::uint32_t kLargestPageHeader = 14 + kPlainInfoHeaderSize + 256 * 4;
// The longest page file: its sizes are 32-bit fields and its readers say its
// length in a signed 32-bit number.
inline constexpr std::uint64_t kLongestPageFile = INT32_MAX;

// The geometry of a stored page, as every reader of pages (TBitmapFile, the
// transforms) takes it: what readBmpGeometry accepts, with an information header
// of 12 or 40 bytes, headers and palette within kLargestPageHeader bytes and a
// file of at most kLongestPageFile bytes. A header of another length is refused
// as no page before its compression or depth is looked at.
constexpr BmpCheck readPageGeometry(std::span<const std::uint8_t> head, std::uint64_t fileLength) {
  const BmpCheck check = readBmpGeometry(head, fileLength);
  if (check.fault == BmpFault::NotBmp) return check;
  const BmpGeometry& g = check.geometry;
  const bool pageHeader = g.infoSize == kOldInfoHeaderSize || g.infoSize == kPlainInfoHeaderSize;
  if (!pageHeader || g.pixelOffset > kLargestPageHeader || fileLength > kLongestPageFile) return BmpCheck{};
  return check;
}

}  // namespace pelvane::bitmap
