/*
 * Exercises the library's own bitmap, device context and palette types through their public calls:
 * bitmaps are created, written and read back at each supported depth and orientation; unsupported
 * geometries are refused; lines and palettized DIBs are drawn into a 24-bit context; and a palette
 * is built and searched. infoFor supplies a header with a fixed 256-entry palette, and tests take
 * colours from that palette so every colour they set has an exact entry.
 */
#include "bitmap_fixture.h"

namespace bitmap_test {
namespace {

// Entry i is blue i, green 255 − i, red i / 2 (RGBQUAD order), so entry 9 is the colour
// rgbColor(4, 246, 9).
BITMAPINFO infoFor(int bits, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<std::uint16_t>(bits);
  for (int i = 0; i < 256; ++i) {
    info.bmiColors[i] = RGBQUAD{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                static_cast<std::uint8_t>(i / 2), 0};
  }
  return info;
}

TEST(Bitmap, PixelsRoundTripAtEveryDepthAndOrientation) {
  for (const int bits : {1, 4, 8, 24}) {
    for (const int sign : {1, -1}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, height sign " + std::to_string(sign));
      Bitmap bitmap;
      ASSERT_TRUE(bitmap.create(infoFor(bits, 13, sign * 5)));
      EXPECT_EQ(bitmap.height(), 5);
      EXPECT_EQ(bitmap.stride(), static_cast<int>(strideOf(bits, 13)));
      EXPECT_EQ(bitmap.topDown(), sign < 0);
      // The number of palette entries at this depth (2, 16 or 256), so (i × 7) % top always picks
      // an entry that exists.
      const int top = 1 << std::min(bits, 8);
      for (int i = 0; i < 13; ++i) {
        // Width and height don't affect the palette, so a 1 × 1 header serves only to read an
        // entry.
        const RGBQUAD& q = infoFor(bits, 1, 1).bmiColors[(i * 7) % top];
        const COLORREF colour = bits == 24 ? rgbColor(static_cast<std::uint8_t>(i * 19), 3, 250)
                                           : rgbColor(q.rgbRed, q.rgbGreen, q.rgbBlue);
        bitmap.setPixel(i, i % 5, colour);
        EXPECT_EQ(bitmap.pixel(i, i % 5), colour) << "x " << i;
      }
      // x 13 is one past the 13-pixel width and y −1 is above the top; both read as CLR_INVALID.
      EXPECT_EQ(bitmap.pixel(13, 0), CLR_INVALID);
      EXPECT_EQ(bitmap.pixel(0, -1), CLR_INVALID);
    }
  }
  // Row 0 of the picture is the last line in memory unless the bitmap is top-down.
  Bitmap bottomUp;
  ASSERT_TRUE(bottomUp.create(infoFor(8, 4, 3)));
  bottomUp.setPixel(0, 0, rgbColor(4, 246, 9));  // palette entry 9
  EXPECT_EQ(bottomUp.bits()[2 * 4], 9);
}

TEST(Bitmap, RefusesGeometriesItCannotHold) {
  Bitmap bitmap;
  EXPECT_FALSE(bitmap.create(infoFor(16, 10, 10)));
  EXPECT_FALSE(bitmap.create(infoFor(8, 0, 10)));
  EXPECT_FALSE(bitmap.create(infoFor(8, 10, 0)));
  // 65,533 bytes pads past 65,532, the longest line GetBMPBytesPerLine allows in misc_test.cpp.
  EXPECT_FALSE(bitmap.create(infoFor(8, 65533, 1)));
  BITMAPINFO compressed = infoFor(8, 10, 10);
  compressed.bmiHeader.biCompression = 1;
  EXPECT_FALSE(bitmap.create(compressed));
  // After every refusal the bitmap still holds nothing.
  EXPECT_TRUE(bitmap.isNull());
}

TEST(DeviceContext, DrawsLinesWithoutTheirEndPoint) {
  Bitmap bitmap;
  ASSERT_TRUE(bitmap.createRgb(10, 10));
  DeviceContext dc(&bitmap);
  dc.fillSolidRect(0, 0, 10, 10, rgbColor(255, 255, 255));
  dc.selectPen(rgbColor(1, 2, 3));
  dc.moveTo(2, 3);
  // Each segment stops short of its end point. (7, 3) is drawn by the second segment's start; (7,
  // 8) is never drawn.
  dc.lineTo(7, 3);
  dc.lineTo(7, 8);
  for (int x = 2; x < 7; ++x) EXPECT_EQ(dc.getPixel(x, 3), rgbColor(1, 2, 3)) << x;
  for (int y = 3; y < 8; ++y) EXPECT_EQ(dc.getPixel(7, y), rgbColor(1, 2, 3)) << y;
  EXPECT_EQ(dc.getPixel(7, 8), rgbColor(255, 255, 255));
  EXPECT_EQ(dc.getPixel(1, 3), rgbColor(255, 255, 255));
  DeviceContext empty;
  EXPECT_EQ(empty.getPixel(0, 0), CLR_INVALID);
}

TEST(DeviceContext, StretchesADibThroughItsPalette) {
  // A 2 x 2 palettized DIB, bottom-up: file line 0 is the bottom row.
  BITMAPINFO info = infoFor(8, 2, 2);
  const std::uint8_t bits[8] = {10, 20, 0, 0, 30, 40, 0, 0};
  Bitmap target;
  ASSERT_TRUE(target.createRgb(6, 4));
  DeviceContext dc(&target);
  EXPECT_EQ(dc.stretchDIBits(1, 0, 4, 4, 0, 0, 2, 2, bits, info), 4);
  const auto colourOf = [&](int index) {
    const RGBQUAD& q = info.bmiColors[index];
    return rgbColor(q.rgbRed, q.rgbGreen, q.rgbBlue);
  };
  EXPECT_EQ(dc.getPixel(1, 0), colourOf(30));
  EXPECT_EQ(dc.getPixel(4, 1), colourOf(40));
  EXPECT_EQ(dc.getPixel(2, 3), colourOf(10));
  EXPECT_EQ(dc.getPixel(3, 2), colourOf(20));
  // Column 0 is outside the destination and keeps the canvas's starting black.
  EXPECT_EQ(dc.getPixel(0, 0), rgbColor(0, 0, 0));
  // A source that starts at x 1 and spans 2 pixels passes the DIB's width of 2, so nothing is
  // drawn.
  EXPECT_EQ(dc.stretchDIBits(0, 0, 4, 4, 1, 0, 2, 2, bits, info), 0);  // source rectangle outside the DIB
}

TEST(Palette, TakesOnePaletteAndFindsTheNearestEntry) {
  LOGPALETTE log{};
  log.palVersion = 0x300;
  log.palNumEntries = 3;
  log.palPalEntry[0] = {0, 0, 0, 0};
  log.palPalEntry[1] = {200, 0, 0, 0};
  log.palPalEntry[2] = {255, 255, 255, 0};
  Palette palette;
  EXPECT_TRUE(palette.isNull());
  ASSERT_TRUE(palette.createPalette(log));
  // A palette object that already holds a palette refuses a second one.
  EXPECT_FALSE(palette.createPalette(log));
  // (180, 30, 20) is nearest (200, 0, 0), and (240, 240, 200) nearest white.
  EXPECT_EQ(palette.nearestIndex(rgbColor(180, 30, 20)), 1);
  EXPECT_EQ(palette.nearestIndex(rgbColor(240, 240, 200)), 2);
  palette.deleteObject();
  log.palNumEntries = 0;
  // After deleteObject a new palette can be made, but not one with zero entries.
  EXPECT_FALSE(palette.createPalette(log));
}

}  // namespace
}  // namespace bitmap_test
