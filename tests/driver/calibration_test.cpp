#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "driver/calibration.h"

namespace q480x::driver {
namespace {

// A line of 2552 colour pixels (blue, green, red) of one colour each.
std::vector<std::uint8_t> whiteLine(int red, int green, int blue) {
  std::vector<std::uint8_t> line(3 * kSensorPixels300);
  for (int p = 0; p < kSensorPixels300; ++p) {
    line[3 * p] = static_cast<std::uint8_t>(blue);
    line[3 * p + 1] = static_cast<std::uint8_t>(green);
    line[3 * p + 2] = static_cast<std::uint8_t>(red);
  }
  return line;
}

TEST(Analyse, FirstLookFlagsColoursWellBelowTheBrightest) {
  struct Case {
    int red, green, blue, flags;
  } cases[] = {
      {200, 170, 190, kRaiseGreen},          // green 15+ below red
      {200, 185, 185, 0},                    // within 15
      {200, 184, 150, kRaiseGreen | kRaiseBlue},
      {150, 150, 200, kRaiseRed | kRaiseGreen},
      {180, 180, 160, kRaiseBlue},           // tie of red and green: red is the reference
      {246, 100, 100, kFirstLook},           // saturated: look again
  };
  for (const Case& c : cases) {
    const auto line = whiteLine(c.red, c.green, c.blue);
    EXPECT_EQ(analyseWhiteLine(line.data(), kFirstLook), c.flags) << c.red << " " << c.green << " " << c.blue;
  }
}

TEST(Analyse, OnlyTheCentreCounts) {
  auto line = whiteLine(200, 200, 200);
  for (int p = 0; p < 450; ++p) line[3 * p + 1] = 255;            // left margin saturated
  for (int p = 2103; p < kSensorPixels300; ++p) line[3 * p] = 10;  // right margin dark
  EXPECT_EQ(analyseWhiteLine(line.data(), kFirstLook), 0);
  line[3 * 2102] = 10;  // last centre pixel darkens blue's average a little
  line[3 * 450 + 1] = 250;  // first centre pixel saturates green
  EXPECT_EQ(analyseWhiteLine(line.data(), kFirstLook), kFirstLook);
}

TEST(Analyse, LaterLooksTestOnlyTheFlaggedColours) {
  const auto line = whiteLine(200, 170, 150);
  EXPECT_EQ(analyseWhiteLine(line.data(), kRaiseGreen), kRaiseGreen);
  EXPECT_EQ(analyseWhiteLine(line.data(), kRaiseBlue), kRaiseBlue);
  EXPECT_EQ(analyseWhiteLine(line.data(), kRaiseRed), 0);
  const auto caughtUp = whiteLine(200, 186, 150);
  EXPECT_EQ(analyseWhiteLine(caughtUp.data(), kRaiseGreen | kRaiseBlue), kRaiseBlue);
  const auto saturated = whiteLine(200, 250, 200);
  EXPECT_EQ(analyseWhiteLine(saturated.data(), kRaiseGreen), kRaiseGreen);
}

TEST(Exposure, RaisedInStepsUpToTheMaximum) {
  std::uint16_t exposure[3] = {5900, 8380, 8400};
  raiseExposures(exposure, kRaiseRed | kRaiseGreen | kRaiseBlue);
  EXPECT_EQ(exposure[kRed], 5980);
  EXPECT_EQ(exposure[kGreen], 8400);
  EXPECT_EQ(exposure[kBlue], 8400);
  raiseExposures(exposure, kRaiseGreen);
  EXPECT_EQ(exposure[kRed], 5980);
}

TEST(Exposure, LongestOnlyWhenStrictlyLonger) {
  const std::uint16_t blue[3] = {5900, 5900, 5980};
  EXPECT_EQ(longestExposure(blue), kBlue);
  const std::uint16_t green[3] = {5900, 6060, 5980};
  EXPECT_EQ(longestExposure(green), kGreen);
  const std::uint16_t tie[3] = {6060, 6060, 5980};
  EXPECT_EQ(longestExposure(tie), -1);
}

TEST(WhiteReferences, AverageOfValuesAboveTheNoiseFloor) {
  constexpr int kPixels = 3;
  // Two lines: pixel 0 bright in both, pixel 1 dark in one, pixel 2 dark in both.
  const std::vector<std::uint8_t> lines = {
      200, 100, 150, /**/ 81, 80, 90,  /**/ 10, 20, 30,  //
      202, 103, 151, /**/ 99, 200, 70, /**/ 40, 50, 60,  //
  };
  std::uint8_t red[kPixels] = {1, 1, 1}, green[kPixels] = {2, 2, 2}, blue[kPixels] = {3, 3, 3};
  measureWhiteReferences(lines.data(), 2, kPixels, red, green, blue);
  EXPECT_EQ(blue[0], 201);
  EXPECT_EQ(green[0], 101);
  EXPECT_EQ(red[0], 150);
  EXPECT_EQ(blue[1], 90);
  EXPECT_EQ(green[1], 200);
  EXPECT_EQ(red[1], 90);
  EXPECT_EQ(blue[2], 3);
  EXPECT_EQ(green[2], 2);
  EXPECT_EQ(red[2], 1);
}

// Lines a sheet gives the sensor: paper levels times a lamp 18 % dimmer at the ends
// and a sensor gain within +/- 3 % per pixel, as a scanner reads white paper.
struct SheetLines {
  int count = 50;
  int pixels = kSensorPixels300;
  std::vector<std::uint8_t> bytes;

  SheetLines() : bytes(static_cast<std::size_t>(count) * 3 * pixels) {
    for (int line = 0; line < count; ++line)
      for (int k = 0; k < pixels; ++k) set(line, k, 255);
  }
  // Sets the paper's level (0 black, 255 white) at one pixel of one line.
  void set(int line, int k, int paper) {
    const double t = 2.0 * k / (pixels - 1) - 1.0;
    const double lamp = 1.0 - 0.18 * t * t;
    for (int colour = 0; colour < 3; ++colour) {
      const double gain = 1.0 + 0.03 * (((k * 7 + colour * 13) % 11) - 5) / 5.0;
      const double reading = 20 + paper / 255.0 * 190 * lamp * gain;
      bytes[(static_cast<std::size_t>(line) * pixels + k) * 3 + colour] = static_cast<std::uint8_t>(reading);
    }
  }
  bool white() const { return readsWhiteSheet(bytes.data(), count, pixels); }
};

// The calibration's own measurements tell a white sheet from print, a grey or
// coloured sheet and no sheet.
TEST(WhiteSheet, TakenFromWhatTheCalibrationMeasures) {
  EXPECT_TRUE(SheetLines().white()) << "white paper under an uneven lamp and sensor";

  SheetLines narrow;  // A4 on a Letter-wide sensor: the ends read the noise floor
  for (int line = 0; line < narrow.count; ++line)
    for (int k = 0; k < 36; ++k)
      for (int colour = 0; colour < 3; ++colour) {
        narrow.bytes[(static_cast<std::size_t>(line) * narrow.pixels + k) * 3 + colour] = 12;
        narrow.bytes[(static_cast<std::size_t>(line) * narrow.pixels + narrow.pixels - 1 - k) * 3 + colour] = 12;
      }
  EXPECT_TRUE(narrow.white()) << "a sheet narrower than the sensor";

  const struct {
    const char* what;
    void (*mark)(SheetLines&);
  } notWhite[] = {
      {"a line of text", [](SheetLines& s) { for (int k = 900; k < 1400; k += 9) for (int l = 20; l < 26; ++l) s.set(l, k, 0); }},
      {"a thin rule along the sheet", [](SheetLines& s) { for (int l = 0; l < s.count; ++l) s.set(l, 1300, 40); }},
      {"a photograph's soft edge", [](SheetLines& s) { for (int l = 0; l < s.count; ++l) for (int k = 1200; k < s.pixels; ++k) s.set(l, k, 190); }},
      {"a grey sheet", [](SheetLines& s) { for (int l = 0; l < s.count; ++l) for (int k = 0; k < s.pixels; ++k) s.set(l, k, 120); }},
      {"a pale band across", [](SheetLines& s) { for (int l = 30; l < 40; ++l) for (int k = 0; k < s.pixels; ++k) s.set(l, k, 215); }},
      {"no sheet", [](SheetLines& s) { std::fill(s.bytes.begin(), s.bytes.end(), 15); }},
  };
  for (const auto& c : notWhite) {
    SheetLines sheet;
    c.mark(sheet);
    EXPECT_FALSE(sheet.white()) << c.what;
  }
}

}  // namespace
}  // namespace q480x::driver
