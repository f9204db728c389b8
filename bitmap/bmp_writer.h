#pragma once

// The one writer of BMP headers for pages made outside the library's page files:
// the virtual scanner's sheets, the tests' fixtures and the benchmarks' pages. It
// writes what bmp_geometry.h reads: the file header, a plain 40-byte information
// header and the palette; the pixels follow at the offset it puts there.
// Header only: the virtual scanner uses it without linking the bitmap library.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bitmap/bmp_geometry.h"

namespace pelvane::bitmap {

inline constexpr std::uint32_t kPixelsPerMetreAt300Dpi = 11811;

struct BmpLayout {
  std::int32_t width = 1;
  std::int32_t height = 1;  // lines
  int bits = 24;
  bool topDown = false;  // the first stored line is the top one
  std::uint32_t xPixelsPerMetre = kPixelsPerMetreAt300Dpi;
  std::uint32_t yPixelsPerMetre = kPixelsPerMetreAt300Dpi;
};

// The bytes of a BMP file before its pixels, with `palette` (0x00RRGGBB entries,
// none for 24 bits) after the headers. The sizes it states are the layout's own.
inline std::vector<std::uint8_t> bmpHead(const BmpLayout& layout, std::span<const std::uint32_t> palette = {}) {
  const std::uint64_t pixelBytes = strideFor(layout.bits, layout.width) * static_cast<std::uint64_t>(layout.height);
  const std::uint64_t offset = kGeometryHeadBytes + 4 * static_cast<std::uint64_t>(palette.size());
  std::vector<std::uint8_t> head(static_cast<std::size_t>(offset), 0);
  const auto put = [&head](std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) head[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  head[0] = 'B';
  head[1] = 'M';
  put(2, offset + pixelBytes, 4);
  put(10, offset, 4);
  put(14, kPlainInfoHeaderSize, 4);
  put(18, static_cast<std::uint32_t>(layout.width), 4);
  put(22, static_cast<std::uint32_t>(layout.topDown ? -layout.height : layout.height), 4);
  put(26, 1, 2);
  put(28, static_cast<std::uint32_t>(layout.bits), 2);
  put(34, pixelBytes, 4);
  put(38, layout.xPixelsPerMetre, 4);
  put(42, layout.yPixelsPerMetre, 4);
  put(46, palette.size(), 4);
  put(50, palette.size(), 4);
  for (std::size_t i = 0; i < palette.size(); ++i) put(kGeometryHeadBytes + 4 * i, palette[i], 4);
  return head;
}

}  // namespace pelvane::bitmap
