/*
 * Tests the arithmetic that lays out scan lines. It covers bytes per line for each pixel kind, and
 * how the resolution picks direct, enlarged or reduced processing. It also checks how many raw
 * lines feed a block, where the sensor window starts, and how scaleBlock turns raw lines into
 * delivered ones. The page helper builds the settings each call needs, varying only mode,
 * resolution and left.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/acquisition.h"

namespace q480x::driver {
namespace {

PageSettings page(int mode, int resolution, int left = 0) {
  PageSettings s{};
  s.scanMode = static_cast<std::int16_t>(mode);
  s.resolution = static_cast<std::int16_t>(resolution);
  s.left = static_cast<std::int16_t>(left);
  s.right = 850;
  s.bottom = 1100;
  return s;
}

TEST(LineLayout, StridesOfTheThreePixelKinds) {
  // Each stride is the line's bytes rounded up to a multiple of four. For example, 2550 gray bytes
  // give 2552; 2550 bits are 319 bytes, so 320; 33 bits are 5 bytes, so 8; 2550 colour pixels are
  // 7650 bytes, so 7652.
  struct Case {
    int mode, width, stride;
  } cases[] = {{kGray, 2550, 2552}, {kGray, 1, 4},        {kBlackWhite, 2550, 320}, {kHalftone, 33, 8},
               {kBlackWhite, 32, 4}, {kTrueColour, 2550, 7652}, {kTrueColour, 1, 4}, {kTrueColour, 2, 8}};
  for (const Case& c : cases) EXPECT_EQ(lineStride(c.mode, c.width), c.stride) << c.mode << " " << c.width;
}

TEST(LineLayout, ProctypeAndRawLineByResolution) {
  struct Case {
    int resolution;
    Proctype proctype;
    bool high;
    int rawLen;
    int rawLinesFor12;
  } cases[] = {
      {150, Proctype::Direct, false, 2552, 12},   {300, Proctype::Direct, true, 2552, 12},
      {600, Proctype::Enlarge, true, 1276, 6},    {1200, Proctype::Enlarge, true, 638, 3},
      {100, Proctype::Reduce, false, 3828, 18},   {50, Proctype::Reduce, false, 7656, 36},
      {200, Proctype::Reduce, true, 3828, 18},    {151, Proctype::Reduce, true, 5070, 23},
  };
  // The expected values take raw lines at 150 dpi up to 150 and at 300 dpi above it. rawLen is the
  // 2552 stride times raw over target resolution, so 151 dpi gives 2552 × 300 / 151 = 5070. Raw
  // lines for 12 delivered lines work the same way: 12 × 300 / 151 = 23, truncated.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    const LineGeometry g = lineGeometry(page(kGray, c.resolution), 2550);
    EXPECT_EQ(g.proctype, c.proctype);
    EXPECT_EQ(g.highResolution, c.high);
    EXPECT_EQ(g.stride, 2552);
    EXPECT_EQ(g.rawLen, c.rawLen);
    EXPECT_EQ(rawLinesPerBlock(g, 12), c.rawLinesFor12);
  }
}

// Delivered lines are the asked lines scaled by raw lines got over raw lines asked, truncated. So
// 2 of 3 raw lines for 2 give 1, 4 of 6 for 13 give 8, and 9 of 15 for 10 give 6.
TEST(LineLayout, ShortBlocksDeliverInProportion) {
  const LineGeometry at100 = lineGeometry(page(kGray, 100), 850);
  EXPECT_EQ(rawLinesPerBlock(at100, 2), 3);
  EXPECT_EQ(deliveredLines(at100, 3, 3, 2), 2);
  EXPECT_EQ(deliveredLines(at100, 2, 3, 2), 1);
  const LineGeometry at600 = lineGeometry(page(kGray, 600), 5100);
  EXPECT_EQ(deliveredLines(at600, 6, 6, 13), 13);
  EXPECT_EQ(deliveredLines(at600, 4, 6, 13), 8);
  const LineGeometry at200 = lineGeometry(page(kGray, 200), 1700);
  EXPECT_EQ(deliveredLines(at200, 9, 15, 10), 6);
}

TEST(SensorWindowTest, LeadBytesAndKeptBytes) {
  // 300 dpi gray, width 2550: 2552 bytes after 60 + 3 × left lead bytes.
  SensorWindow w = sensorWindow(PixelKind::Gray, true, 2552, 0);
  EXPECT_EQ(w.skip, 60);
  EXPECT_EQ(w.keep, 2552);
  w = sensorWindow(PixelKind::Gray, true, 2552, 100);
  EXPECT_EQ(w.firstPixel, 300);
  EXPECT_EQ(w.skip, 360);
  EXPECT_EQ(w.keep, 2252);
  w = sensorWindow(PixelKind::Colour, false, 3828, 10);
  EXPECT_EQ(w.firstPixel, 15);
  EXPECT_EQ(w.skip, 45);
  EXPECT_EQ(w.keep, 1261);
  w = sensorWindow(PixelKind::OneBit, true, 320, 40);
  EXPECT_EQ(w.skip, 22);
  EXPECT_EQ(w.keep, 320);
  // A first pixel of 2550 leaves only 2 sensor pixels, so keep shrinks to 2 whatever the width
  // asks.
  w = sensorWindow(PixelKind::Gray, true, 10000, 850);
  EXPECT_EQ(w.keep, 2);
}

// With a null source the raw lines are read from the start of the output buffer itself. The four
// lines must therefore be written from the bottom up, so no raw line is overwritten before it is
// widened. Byte 32 is a sentinel just past the block.
TEST(BlockScaling, EnlargeWidensRawLinesAndDoublesThemBottomUp) {
  // 600 dpi gray, 8 pixels: raw lines of 4 bytes at 300 dpi, two per four lines.
  const LineGeometry g = lineGeometry(page(kGray, 600), 8);
  ASSERT_EQ(g.stride, 8);
  ASSERT_EQ(g.rawLen, 4);
  std::vector<std::uint8_t> buffer(4 * 8 + 1, 0xEE);
  const std::uint8_t raw[8] = {10, 10, 10, 10, 90, 90, 90, 90};  // latest first
  std::copy(raw, raw + 8, buffer.begin());
  EXPECT_EQ(scaleBlock(g, buffer.data(), nullptr, 2, 2, 4), 4);
  for (int line = 0; line < 4; ++line)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(buffer[line * 8 + x], line < 2 ? 10 : 90) << line << " " << x;
  EXPECT_EQ(buffer[32], 0xEE);
}

TEST(BlockScaling, ReduceSamplesRawLines) {
  // 100 dpi colour, 2 pixels: stride 8, raw lines of 12 bytes at 150 dpi.
  const LineGeometry g = lineGeometry(page(kTrueColour, 100), 2);
  ASSERT_EQ(g.stride, 8);
  ASSERT_EQ(g.rawLen, 12);
  std::vector<std::uint8_t> raw(3 * 12);
  for (int line = 0; line < 3; ++line)
    for (int b = 0; b < 12; ++b) raw[line * 12 + b] = static_cast<std::uint8_t>(line * 100 + b);
  std::vector<std::uint8_t> out(2 * 8, 0xEE);
  EXPECT_EQ(scaleBlock(g, out.data(), raw.data(), 3, 3, 2), 2);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 1, 2, 6, 7, 8, 0xEE, 0xEE, 100, 101, 102, 106, 107, 108, 0xEE, 0xEE}));
}

}  // namespace
}  // namespace q480x::driver
