/*
 * Tests the per-line steps. Shading scales pixels against a white reference and then the colour
 * response. Colour realignment takes channels from the line scanned before, with a delay buffer
 * carried across blocks. Lines are widened and narrowed for each pixel kind, and lines are
 * replicated. Each test feeds small hand-made lines and checks exact bytes, including sentinel
 * bytes that must stay untouched.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "driver/line_steps.h"
#include "driver/response_table.h"

namespace q480x::driver {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Shading, ColourPixelsAgainstTheirSensorPixelThenTheResponse) {
  std::array<std::uint8_t, 8> blue{}, green{}, red{};
  blue.fill(200);
  green.fill(100);
  red.fill(0);
  blue[3] = 255;  // the second pixel sits on sensor pixel 3
  const WhiteReference white{blue.data(), green.data(), red.data(), 8};
  // Pixel bytes run blue, green, red, in white's argument order. The two pixels start on sensor
  // pixel 2; the seventh byte lies past them and must keep 9.
  Bytes line = {100, 150, 50, 255, 40, 7, 9};
  shadeColourLine(line.data(), 2, 2, white);
  EXPECT_EQ(line[0], kColourResponse[127].blue);  // 100 × 255 / 200
  EXPECT_EQ(line[0], 0xAB);
  EXPECT_EQ(line[1], kColourResponse[255].green);  // above its white: full
  EXPECT_EQ(line[2], kColourResponse[0].red);     // white 0 yields 0
  EXPECT_EQ(line[3], kColourResponse[255].blue);
  EXPECT_EQ(line[4], kColourResponse[102].green);  // 40 × 255 / 100
  EXPECT_EQ(line[6], 9);
}

TEST(Shading, GrayUsesGreenWithoutResponseAndStopsAtTheSensorEnd) {
  std::array<std::uint8_t, 6> blue{}, green{}, red{};
  green = {10, 20, 30, 40, 50, 60};
  const WhiteReference white{blue.data(), green.data(), red.data(), 6};
  Bytes line = {25, 25, 25, 25};
  // 25 against white 50 gives 127, and 25 against 60 gives 25 × 255 / 60 = 106. The last two
  // pixels have no sensor pixel and keep 25.
  shadeGrayLine(line.data(), 4, 4, white);  // only sensor pixels 4 and 5 exist
  EXPECT_EQ(line, (Bytes{127, 106, 25, 25}));
}

// In each 7-byte line, bytes 1, 2, 4 and 5 are replaced from the line below, which was scanned
// earlier; bytes 0, 3 and the spare byte 6 stay. The earliest line takes them from the delay
// buffer, and the delay then holds the latest line as scanned.
TEST(Realignment, GreenAndRedComeFromTheLineScannedBefore) {
  // Three raw lines of two pixels and one spare byte, latest scanned first.
  Bytes lines = {
      10, 11, 12, 13, 14, 15, 16,  // latest
      20, 21, 22, 23, 24, 25, 26,  //
      30, 31, 32, 33, 34, 35, 36,  // earliest
  };
  Bytes delay = {90, 91, 92, 93, 94, 95, 96, 0, 0, 0, 0, 0, 0, 0};
  realignColourLines(lines.data(), 3, 7, delay.data());
  EXPECT_EQ(lines, (Bytes{10, 21, 22, 13, 24, 25, 16,  //
                          20, 31, 32, 23, 34, 35, 26,  //
                          30, 91, 92, 33, 94, 95, 36}));
  EXPECT_EQ(Bytes(delay.begin(), delay.begin() + 7), (Bytes{10, 11, 12, 13, 14, 15, 16}));
}

// The first call leaves {1, 2, 3} in the delay, so the second block's only line takes 2 and 3 from
// it.
TEST(Realignment, CarriesAcrossBlocks) {
  Bytes delay(6, 0);
  Bytes first = {1, 2, 3, 4, 5, 6};
  realignColourLines(first.data(), 1, 3, delay.data());
  Bytes second = {7, 8, 9};
  realignColourLines(second.data(), 1, 3, delay.data());
  EXPECT_EQ(second, (Bytes{7, 2, 3}));
}

TEST(Widening, ColourAveragesTowardsTheNextPixel) {
  const Bytes source = {0, 0, 0, 200, 100, 40};
  Bytes destination(13, 0xEE);
  // Thirteen bytes: the last is a sentinel that the 12-byte line must not reach.
  widenColourLine(source.data(), 6, destination.data(), 12);
  EXPECT_EQ(destination, (Bytes{25, 12, 5, 50, 25, 10, 100, 50, 20, 200, 100, 40, 0xEE}));
}

TEST(Widening, ColourNeverWritesPastTheLine) {
  // 8 bytes hold two whole pixels; the third would reach into the next line.
  Bytes buffer = {1, 2, 3, 4, 5, 6, 0, 0, 0xEE};
  // Widening in place from 6 to 8 bytes fits two whole pixels. Byte 6 stays 0, byte 8 keeps its
  // sentinel, and the second source pixel lands unchanged at bytes 3 to 5.
  widenColourLine(buffer.data(), 6, buffer.data(), 8);
  EXPECT_EQ(buffer[8], 0xEE);
  EXPECT_EQ(buffer[6], 0);
  EXPECT_EQ(Bytes(buffer.begin() + 3, buffer.begin() + 6), (Bytes{4, 5, 6}));
}

TEST(Widening, GrayAveragesNeighbours) {
  const Bytes source = {10, 30};
  Bytes destination(4);
  widenGrayLine(source.data(), 2, destination.data(), 4);
  EXPECT_EQ(destination, (Bytes{20, 20, 30, 30}));
}

TEST(Widening, GrayInPlaceOverItsOwnSource) {
  Bytes buffer = {10, 30, 50, 0, 0, 0};
  // Widening in place runs from the end: 50, 50, then 40 = (30 + 50) / 2. This way no source byte
  // is overwritten before it is read.
  widenGrayLine(buffer.data(), 3, buffer.data(), 6);
  EXPECT_EQ(buffer[5], 50);
  EXPECT_EQ(buffer[4], 50);
  EXPECT_EQ(buffer[3], 40);
}

TEST(Widening, OneBitRepeatsBits) {
  Bytes buffer = {0b10110000, 0xEE, 0x77};
  // Each bit is doubled: 1011 becomes 11001111 = 0xCF and 0000 becomes 0x00. The third byte lies
  // past the two-byte line and keeps 0x77.
  widenBitLine(buffer.data(), 1, buffer.data(), 2);
  EXPECT_EQ(buffer, (Bytes{0xCF, 0x00, 0x77}));
}

TEST(Narrowing, NearestSamples) {
  const Bytes colour = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Bytes destination(9, 0xEE);
  // Only two whole pixels fit in 8 bytes: source pixels 0 and 2, leaving the last two bytes and
  // the sentinel at 0xEE.
  narrowColourLine(colour.data(), 12, destination.data(), 8);
  EXPECT_EQ(destination, (Bytes{1, 2, 3, 7, 8, 9, 0xEE, 0xEE, 0xEE}));

  const Bytes gray = {0, 10, 20, 30, 40, 50};
  Bytes grayOut(4);
  // The samples are source indices x × 6 / 4 = 0, 1, 3, 4.
  narrowGrayLine(gray.data(), 6, grayOut.data(), 4);
  EXPECT_EQ(grayOut, (Bytes{0, 10, 30, 40}));

  const Bytes bits = {0b10101010, 0b11110000};
  Bytes bitOut(1, 0xFF);
  // Every second of the 16 bits is kept: 1111 from the first byte and 1100 from the second, giving
  // 0xFC.
  narrowBitLine(bits.data(), 2, bitOut.data(), 1);
  EXPECT_EQ(bitOut, (Bytes{0xFC}));
}

TEST(Replication, SpreadsLinesFromTheLast) {
  Bytes lines = {1, 1, 2, 2, 0, 0, 0, 0, 0, 0};
  replicateLines(lines.data(), 2, 2, 5);
  EXPECT_EQ(lines, (Bytes{1, 1, 1, 1, 1, 1, 2, 2, 2, 2}));
}

}  // namespace
}  // namespace q480x::driver
