/*
 * Tests line transfers from the simulated scanner, driven through Host. Each test builds a
 * VirtualScanner from a Config holding a sheet and a port type, sends transfer parameters, and
 * then pulls lines of a given byte length over a chosen channel. Every line read moves the sheet,
 * so how many lines come before a check decides which sheet row it sees. The checks cover
 * agreement between ports and channels, the byte-mode parameter bit, how far the sheet moves per
 * line, binning, the blue channel's lag, one-bit packing with halftones, and exposure.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "host.h"

namespace sim::testing {
namespace {

// Bit 0x02 selects 300 dpi, as BlueTrailsGreenAndRedByOneLine tests it.
// ByteModeNeedsTheParameterBit sends 0x03, which is kGray300 without bit 0x40.
constexpr std::uint8_t kGray300 = 0x43;     // gray, 300 dpi, byte mode allowed
constexpr std::uint8_t kGray150 = 0x41;
constexpr std::uint8_t kColour300 = 0x4A;
// A line is the lead pixels followed by the sensor pixels. At 150 dpi the sensor part halves and
// the lead has its own count.
constexpr std::size_t kLine300 = kLeadPixels300 + kSensorPixels;
constexpr std::size_t kLine150 = kLeadPixels150 + kSensorPixels / 2;

// Bidirectional is the default because the tests that name no port read over Channel::Byte.
Config sheetConfig(std::shared_ptr<const Sheet> sheet, PortHardware hardware = PortHardware::Bidirectional) {
  Config config;
  config.sheet = std::move(sheet);
  config.hardware = hardware;
  return config;
}

// A sheet whose pixels differ from column to column and row to row.
std::shared_ptr<const Sheet> patternedSheet() {
  // The casts wrap each value into a byte: at x = 40, y = 2, red is 282, which stores as 26. Blue
  // repeats every 200 columns, but red and green still differ there.
  auto sheet = std::make_shared<Sheet>(kSensorPixels, 64);
  for (int y = 0; y < sheet->height(); ++y) {
    for (int x = 0; x < sheet->width(); ++x) {
      sheet->set(x, y, {static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(x * 3 + 5 * y),
                        static_cast<std::uint8_t>(255 - x % 200)});
    }
  }
  return sheet;
}

// Each case uses a fresh scanner, so every case starts at the same sheet row. The last case reads
// nibbles from an ECP port and must still match the others.
TEST(LinesTest, EveryChannelCarriesTheSameLine) {
  struct Case {
    PortHardware hardware;
    Channel channel;
  };
  const Case cases[] = {{PortHardware::Ecp, Channel::Ecp},
                        {PortHardware::Bidirectional, Channel::Byte},
                        {PortHardware::NibbleOnly, Channel::Nibble},
                        {PortHardware::Ecp, Channel::Nibble}};
  const auto sheet = patternedSheet();
  std::vector<std::vector<std::uint8_t>> lines;
  for (const Case& c : cases) {
    VirtualScanner scanner(sheetConfig(sheet, c.hardware));
    Host host(scanner);
    host.parameters(kColour300);
    std::vector<std::uint8_t> all;
    // Colour delivers one component per line, so three reads make one scan line and are joined for
    // the comparison.
    for (int component = 0; component < 3; ++component) {
      const auto line = host.line(kLine300, c.channel);
      ASSERT_TRUE(line) << static_cast<int>(c.channel);
      all.insert(all.end(), line->begin(), line->end());
    }
    lines.push_back(all);
  }
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], lines[0]) << "case " << i;
  // The sum must be nonzero, so identical all-zero buffers from every case fail.
  EXPECT_NE(std::accumulate(lines[0].begin(), lines[0].end(), 0u), 0u);
}

// Without bit 0x40 a byte-mode read still finishes, but every byte is 0xFF.
TEST(LinesTest, ByteModeNeedsTheParameterBit) {
  VirtualScanner scanner(sheetConfig(std::make_shared<Sheet>(100, 100), PortHardware::Bidirectional));
  Host host(scanner);
  host.parameters(0x03);
  const auto line = host.line(8, Channel::Byte);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, std::vector<std::uint8_t>(8, 0xFF)) << "nothing drives the data lines";
  // Parameters are sent again before the nibble read, and that read needs only to return a line.
  host.parameters(0x03);
  EXPECT_TRUE(host.line(8, Channel::Nibble));
}

// A short read still ends its line, so the second read starts a new row. Rows count from
// -kLeadInRows, so two lines leave the sheet at 2 - kLeadInRows.
TEST(LinesTest, LineEndsWhenTheHostTurnsForwardAndTheSheetMovesOn) {
  VirtualScanner scanner(sheetConfig(patternedSheet()));
  Host host(scanner);
  host.parameters(kGray300);
  const auto shortLine = host.line(kLeadPixels300 + 10, Channel::Byte);
  const auto next = host.line(kLine300 + 4, Channel::Byte);
  ASSERT_TRUE(shortLine && next);
  EXPECT_EQ(scanner.sheetRow(), 2 - kLeadInRows);
  EXPECT_EQ(std::vector<std::uint8_t>(next->end() - 4, next->end()), std::vector<std::uint8_t>(4, 0xFF))
      << "nothing after the last pixel";
}

// Three lines at 300 dpi move 3 rows. Three at 150 dpi move 2 rows each, reaching 9. Three colour
// component lines at 300 dpi move 1 row, reaching 10.
TEST(LinesTest, MovesOneRowAt300AndTwoAt150) {
  VirtualScanner scanner(sheetConfig(patternedSheet()));
  Host host(scanner);
  host.parameters(kGray300);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(host.line(kLine300, Channel::Byte));
  EXPECT_EQ(scanner.sheetRow(), 3 - kLeadInRows);
  host.parameters(kGray150);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(host.line(kLine150, Channel::Byte));
  EXPECT_EQ(scanner.sheetRow(), 9 - kLeadInRows);
  host.parameters(kColour300);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(host.line(kLine300, Channel::Byte));
  EXPECT_EQ(scanner.sheetRow(), 10 - kLeadInRows) << "three component lines make one scan line";
}

// Neighbouring pixels alternate across and down, so every 2 x 2 block holds two white and two
// black pixels.
TEST(LinesTest, BinningAveragesTwoPixelsAcrossAndTwoRowsDown) {
  auto sheet = std::make_shared<Sheet>(kSensorPixels, 40);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < kSensorPixels; ++x) {
      const bool dark = (x % 2 == 0) != (y % 2 == 0);
      sheet->set(x, y, dark ? Rgb{0, 0, 0} : Rgb{255, 255, 255});
    }
  }
  VirtualScanner scanner(sheetConfig(sheet));
  Host host(scanner);
  host.parameters(kGray300);
  // The lead-in rows are read first, so the next line falls on sheet row 0.
  for (int i = 0; i < kLeadInRows; ++i) ASSERT_TRUE(host.line(kLine300, Channel::Byte));
  const auto fine = host.line(kLine300, Channel::Byte);
  host.parameters(kGray150);
  const auto coarse = host.line(kLine150, Channel::Byte);
  ASSERT_TRUE(fine && coarse);
  const int centre = kSensorPixels / 2;
  EXPECT_GT((*fine)[kLeadPixels300 + centre], 160) << "a white pixel";
  EXPECT_LT((*fine)[kLeadPixels300 + centre + 1], 10) << "a black pixel";
  const int white = (*fine)[kLeadPixels300 + centre];
  // The 150-dpi pixel at centre / 2 bins the white centre pixel, its black neighbour and the row
  // below. It should read about half of the white reading, within 4.
  EXPECT_NEAR((*coarse)[kLeadPixels150 + centre / 2], white / 2, 4) << "half black, half white";
}

// Green and red show a row one line before blue does; taking green and red from the
// previous line realigns them.
TEST(LinesTest, BlueTrailsGreenAndRedByOneLine) {
  // 0x4A has bit 0x02 and reads at 300 dpi. 0x48 lacks it and reads at 150 dpi, moving two rows
  // per scan line.
  for (std::uint8_t parameters : {std::uint8_t{0x4A}, std::uint8_t{0x48}}) {
    const bool high = parameters & 0x02;
    const std::size_t length = high ? kLine300 : kLine150;
    const int step = high ? 1 : 2;
    VirtualScanner scanner(sheetConfig(bandedSheet(200, 40, {0, 0, 0}, {255, 255, 255})));
    Host host(scanner);
    host.parameters(0x43);
    // Twenty gray lines at one row each put the sheet at row 20 before colour starts.
    for (int i = 0; i < kLeadInRows + 20; ++i) ASSERT_TRUE(host.line(kLine300, Channel::Byte));
    host.parameters(parameters);
    std::vector<std::array<bool, 3>> bright;  // blue, green, red of each read
    for (int read = 0; read < 20; ++read) {
      std::array<bool, 3> b{};
      for (int c = 0; c < 3; ++c) {
        const auto line = host.line(length, Channel::Byte);
        ASSERT_TRUE(line);
        // Within each read the components arrive blue, green, red, and a middle byte above 100
        // counts as bright.
        b[static_cast<std::size_t>(c)] = (*line)[length / 2] > 100;
      }
      bright.push_back(b);
    }
    // The test expects the band to change at row 40. From row 20 that takes 20 reads at step 1, or
    // (40 - 20) / 2 = 10 reads at step 2.
    const int edgeRead = (40 - 20) / step;
    for (int read = 0; read < 20; ++read) {
      const auto& b = bright[static_cast<std::size_t>(read)];
      EXPECT_EQ(b[1], read >= edgeRead) << "green, read " << read << " step " << step;
      EXPECT_EQ(b[2], read >= edgeRead) << "red, read " << read << " step " << step;
      EXPECT_EQ(b[0], read >= edgeRead + 1) << "blue, read " << read << " step " << step;
      if (read > 0) {
        const auto& previous = bright[static_cast<std::size_t>(read - 1)];
        // Blue on this read matches green and red on the previous read, which is the realignment
        // described above.
        EXPECT_TRUE(b[0] == previous[1] && b[0] == previous[2]) << "realigned line " << read;
      }
    }
  }
}

// Parameters 0x42 give one bit per pixel at 300 dpi. The sheet is white for its first 10 rows,
// then black.
TEST(LinesTest, OneBitLinesPackEightPixelsWhiteAsOne) {
  VirtualScanner scanner(sheetConfig(bandedSheet(100, 10, {255, 255, 255}, {0, 0, 0})));
  Host host(scanner);
  host.parameters(0x42);
  for (int i = 0; i < kLeadInRows; ++i) ASSERT_TRUE(host.line(327, Channel::Byte));
  const auto white = host.line(327, Channel::Byte);
  ASSERT_TRUE(white);
  EXPECT_EQ(*white, std::vector<std::uint8_t>(327, 0xFF));
  // These nine lines plus the white line make ten, so the next line is row 10, the first black
  // row.
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(host.line(327, Channel::Byte));
  const auto black = host.line(327, Channel::Byte);
  ASSERT_TRUE(black);
  // Byte 7 holds the last four lead pixels as ones, followed by the first four sheet pixels as
  // zeros.
  EXPECT_EQ((*black)[7], 0xF0) << "four lead pixels, then the sheet";
  EXPECT_EQ((*black)[100], 0x00);
  EXPECT_EQ((*black)[326], 0x0F) << "filled up with white";
}

// Bits 4 and 5 of the parameters choose one of four halftone patterns. Every pixel of the sheet
// has level 100.
TEST(LinesTest, HalftonePatternsThresholdLineByLine) {
  constexpr std::uint8_t kLevel = 100;
  for (int pattern = 0; pattern <= 3; ++pattern) {
    VirtualScanner scanner(sheetConfig(std::make_shared<Sheet>(kSensorPixels, 100, Rgb{kLevel, kLevel, kLevel})));
    Host host(scanner);
    host.parameters(static_cast<std::uint8_t>(0x42 | pattern << 4));
    for (int i = 0; i < kLeadInRows; ++i) ASSERT_TRUE(host.line(327, Channel::Byte));
    for (int row = 0; row < 8; ++row) {
      const auto line = host.line(327, Channel::Byte);
      ASSERT_TRUE(line);
      for (int x = 0; x < 16; ++x) {
        const int bit = kLeadPixels300 + x;
        // Bits run from the high bit of each byte: bit 61 is byte 7, mask 0x80 >> 5 = 0x04.
        const bool white = (*line)[static_cast<std::size_t>(bit / 8)] & (0x80 >> (bit % 8));
        EXPECT_EQ(white, kLevel > halftoneThreshold(pattern, row, x)) << pattern << " " << row << " " << x;
      }
    }
  }
}

// The reading above kDarkOffset should halve when the exposure values change.
TEST(LinesTest, BrightnessFollowsExposure) {
  VirtualScanner scanner(sheetConfig(std::make_shared<Sheet>(kSensorPixels, 100)));
  Host host(scanner);
  const std::size_t centre = kLeadPixels300 + kSensorPixels / 2;
  host.parameters(kGray300);
  const auto normal = host.line(kLine300, Channel::Byte);
  // An exposure exchange leaves no transfer parameters (RegistersTest checks this), so they are
  // sent again before reading.
  host.exposure(5900, 2950, 5900);
  host.parameters(kGray300);
  const auto half = host.line(kLine300, Channel::Byte);
  ASSERT_TRUE(normal && half);
  // For example, a reading of kDarkOffset + 120 should drop to kDarkOffset + 60, within 1.
  EXPECT_NEAR((*half)[centre] - kDarkOffset, ((*normal)[centre] - kDarkOffset) / 2.0, 1.0);
}

}  // namespace
}  // namespace sim::testing
