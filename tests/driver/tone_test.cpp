/*
 * Checks tone tables and how they are applied. IO_AdjustChannelValue builds a 256-entry table from
 * brightness, contrast, gamma, highlight and shadow. Each input counts by its low 16 bits and is
 * limited to its range. buildToneTables makes one table per channel from the page settings.
 * applyTonesAndInversion then maps each pixel byte through them according to the scan mode and
 * applies inversion to one-bit data.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "driver/settings.h"
#include "driver/tone.h"
#include "q480x/q480x.h"

namespace q480x::driver {
namespace {

using Table = std::array<unsigned char, 256>;

// The table starts zeroed, so any entry the call leaves unwritten would show as 0.
Table adjust(int bright, int contrast, int gamma, int highlight, int shadow) {
  Table table{};
  IO_AdjustChannelValue(table.data(), bright, contrast, gamma, highlight, shadow);
  return table;
}

TEST(ToneTable, NeutralControlsGiveTheIdentity) {
  const Table table = adjust(0, 0, 10, 255, 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], i) << i;
}

// Gamma 10 gives strength 0, 20 gives 11, 5 gives −50 and 99 gives 98. Anything at or below 0
// gives −100, and large values are held at 100.
TEST(ToneTable, GammaBecomesCurveStrength) {
  struct Case {
    int gamma, strength;
  } cases[] = {{99, 98}, {1, -90}, {0, -100}, {-30, -100}, {10, 0}, {20, 11}, {5, -50}, {200, 100}};
  for (const Case& c : cases) EXPECT_EQ(toneCurveStrength(c.gamma), c.strength) << c.gamma;
}

TEST(ToneTable, GammaCurveValues) {
  // Worked out independently: 255 × (i / 255) ^ (1 / (k × m + 1)), rounded.
  const Table bright = adjust(0, 0, 20, 255, 0);
  EXPECT_EQ(bright[64], 117);
  const Table dark = adjust(0, 0, 5, 255, 0);
  EXPECT_EQ(dark[64], 17);
  EXPECT_EQ(dark[128], 65);
  EXPECT_EQ(dark[200], 158);
  EXPECT_EQ(dark[0], 0);
  EXPECT_EQ(dark[255], 255);
}

// With shadow 200 above highlight 100 the curve collapses to a step: inputs up to 200 give 0 and
// those above give 255.
TEST(ToneTable, ShadowAboveHighlightMakesAStep) {
  const Table table = adjust(0, 0, 10, 100, 200);
  for (int i = 0; i <= 200; ++i) EXPECT_EQ(table[i], 0) << i;
  for (int i = 201; i < 256; ++i) EXPECT_EQ(table[i], 255) << i;
}

// At brightness and contrast −100, inputs below 100 all give 0 and the table then jumps to 56 at
// 100, instead of rising from zero.
TEST(ToneTable, DarkLowContrastIsNotSmoothAtZero) {
  const Table table = adjust(-100, -100, 10, 255, 0);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(table[i], 0) << i;
  EXPECT_EQ(table[100], 56);
  EXPECT_EQ(table[255], 143);
}

// 0x10000 and 0x30000 read as 0, 0x1000A as 10 and 0x100FF as 255, while 0x10000 − 50 reads as
// −50. Values past a limit are held at it: brightness 500 acts as 100, contrast −400 as −100,
// highlight 300 and shadow −20 as 255 and 0. Highlight 0 with shadow 255 acts as 1 and 254.
TEST(ToneTable, InputsCountByTheirLowSixteenBitsAndAreLimited) {
  EXPECT_EQ(adjust(0x10000, 0x20000, 0x1000A, 0x100FF, 0x30000), adjust(0, 0, 10, 255, 0));
  EXPECT_EQ(adjust(0x10000 - 50, 0, 10, 255, 0), adjust(-50, 0, 10, 255, 0));
  EXPECT_EQ(adjust(500, 0, 10, 255, 0), adjust(100, 0, 10, 255, 0));
  EXPECT_EQ(adjust(0, -400, 10, 255, 0), adjust(0, -100, 10, 255, 0));
  EXPECT_EQ(adjust(0, 0, 10, 300, -20), adjust(0, 0, 10, 255, 0));
  EXPECT_EQ(adjust(0, 0, 10, 0, 255), adjust(0, 0, 10, 1, 254));
}

PageSettings neutralSettings(int mode) {
  PageSettings s{};
  s.scanMode = static_cast<std::int16_t>(mode);
  for (ChannelTone& tone : s.tone) tone = {0, 0, 10, 255, 0};
  return s;
}

// With channel 1 a colour page uses tables 1 to 3, so the non-neutral table 0 affects nothing and
// the neutral tables leave every byte as it was.
TEST(ToneApplication, ColourWithOwnChannelsIgnoresChannelZero) {
  PageSettings s = neutralSettings(kTrueColour);
  s.channel = 1;
  s.tone[0] = {50, 20, 30, 200, 10};
  const ToneTables tables = buildToneTables(s);
  std::array<std::uint8_t, 12> block = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const auto before = block;
  applyTonesAndInversion(s, tables, block.data(), 1, 12, 4);
  EXPECT_EQ(block, before);
}

// Each pixel's three bytes go blue, green, red, through tables 3, 2 and 1: 10 becomes 110 through
// the brighter blue table. Red shadow 254 sends 30 to 0 but keeps 255. Only width × 3 = 6 bytes
// are mapped, so bytes 6 and 7 keep 77 and 88.
TEST(ToneApplication, ColourBytesGoThroughBlueGreenRedTablesWithinTheWidth) {
  PageSettings s = neutralSettings(kTrueColour);
  s.channel = 2;
  s.tone[1] = {0, 0, 10, 255, 254};  // red: all but 255 to 0
  s.tone[3] = {100, 0, 10, 255, 0};  // blue: brighter
  const ToneTables tables = buildToneTables(s);
  // Two pixels of width 2 in a stride of 8: the two padding bytes stay.
  std::array<std::uint8_t, 8> line = {10, 20, 30, 40, 50, 255, 77, 88};
  applyTonesAndInversion(s, tables, line.data(), 1, 8, 2);
  EXPECT_EQ(line[0], tables[3][10]);
  EXPECT_EQ(line[0], 110);
  EXPECT_EQ(line[1], 20);
  EXPECT_EQ(line[2], 0);
  EXPECT_EQ(line[5], 255);
  EXPECT_EQ(line[6], 77);
  EXPECT_EQ(line[7], 88);
}

// Gray builds only table 0 and copies it to the others. Highlight 128 stretches the range: 64
// becomes 127, and 128 and up become 255.
TEST(ToneApplication, GrayUsesTableZeroAndChannelZeroCopiesIt) {
  PageSettings s = neutralSettings(kGray);
  s.tone[0] = {0, 0, 10, 128, 0};
  const ToneTables tables = buildToneTables(s);
  EXPECT_EQ(tables[1], tables[0]);
  EXPECT_EQ(tables[3], tables[0]);
  std::array<std::uint8_t, 4> line = {0, 64, 128, 200};
  applyTonesAndInversion(s, tables, line.data(), 1, 4, 4);
  EXPECT_EQ(line, (std::array<std::uint8_t, 4>{0, 127, 255, 255}));
}

// One-bit data skips the tables, so brightness 100 has no effect. Inversion flips every byte of
// both 4-byte lines, even though a width of 20 pixels would not fill them.
TEST(ToneApplication, OneBitIgnoresTablesButInversionCoversEveryByte) {
  PageSettings s = neutralSettings(kBlackWhite);
  s.tone[0] = {100, 0, 10, 255, 0};
  s.inversion = 1;
  const ToneTables tables = buildToneTables(s);
  std::array<std::uint8_t, 8> block = {0x00, 0xFF, 0x0F, 0x80, 1, 2, 3, 4};
  applyTonesAndInversion(s, tables, block.data(), 2, 4, 20);
  EXPECT_EQ(block, (std::array<std::uint8_t, 8>{0xFF, 0x00, 0xF0, 0x7F, 254, 253, 252, 251}));
}

}  // namespace
}  // namespace q480x::driver
