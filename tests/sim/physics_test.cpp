/*
 * Tests the sensor and optics model directly, without the port. colourLine asks Sensor::line for
 * the red, green and blue lines of one sheet row. analyse and balance replay exposure balancing on
 * a white sheet. measureWhite and corrected replay shading correction through the response table.
 * The checks are that balancing settles by lengthening green alone, that calibrated correction
 * gives the sheet's values back, that gray output is linear, and that white paper's raw values
 * stay between the 80 and 245 limits used by the helpers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "sim/sample_sheet.h"
#include "sim/sensor.h"

namespace sim {
namespace {

// The window starts at pixel 450 and ends at kSensorPixels - 449, so it skips 450 pixels on the
// left and 449 on the right.
constexpr int kCentreStart = 450;
constexpr int kCentrePixels = kSensorPixels - 899;
// There is one flag bit per channel. kFirstLook is a separate bit that selects the first-look
// rules and is also returned alone when a channel saturates.
constexpr std::array<int, 3> kFlagBits = {0x01, 0x04, 0x10};  // red, green, blue
constexpr int kFirstLook = 0x40;

using Exposures = std::array<std::uint16_t, 3>;  // red, green, blue
using ColourLine = std::array<std::vector<std::uint8_t>, 3>;  // red, green, blue pixels, lead dropped

ColourLine colourLine(const Sensor& sensor, const Sheet& sheet, int row, const Exposures& exposure, bool high = true) {
  ColourLine line;
  // The lead pixels are dropped, so index x is sensor pixel x, or binned pixel x at 150 dpi.
  const int lead = high ? kLeadPixels300 : kLeadPixels150;
  for (Colour c : {Colour::Red, Colour::Green, Colour::Blue}) {
    LineSpec spec;
    spec.kind = PixelKind::Colour;
    spec.highResolution = high;
    spec.component = c;
    // Blue trails: its line one further down shows the same row.
    spec.row = c == Colour::Blue ? row + (high ? 1 : 2) : row;
    spec.exposure = exposure;
    const std::vector<std::uint8_t> raw = sensor.line(sheet, spec);
    line[static_cast<std::size_t>(c)].assign(raw.begin() + lead, raw.end());
  }
  return line;
}

// The module's look at a white line during calibration.
int analyse(const ColourLine& line, int flags) {
  // Averages and peaks are taken over the centre window only.
  std::array<int, 3> average{};
  std::array<int, 3> largest{};
  for (std::size_t c = 0; c < 3; ++c) {
    long sum = 0;
    for (int x = kCentreStart; x < kCentreStart + kCentrePixels; ++x) {
      sum += line[c][static_cast<std::size_t>(x)];
      largest[c] = std::max<int>(largest[c], line[c][static_cast<std::size_t>(x)]);
    }
    average[c] = static_cast<int>(sum / kCentrePixels);
  }
  if (flags & kFirstLook) {
    // Any peak above 245 returns kFirstLook alone, with no channel bit set.
    if (*std::max_element(largest.begin(), largest.end()) > 245) return kFirstLook;
    // The brightest average is the reference. Another channel is flagged when it is more than 15
    // below the reference. With averages red 200, green 180 and blue 190, only green is flagged,
    // giving 0x04, because 195 < 200 but 205 is not.
    const std::size_t reference = static_cast<std::size_t>(std::max_element(average.begin(), average.end()) - average.begin());
    int result = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      if (c != reference && average[c] + 15 < average[reference]) result |= kFlagBits[c];
    }
    return result;
  }
  int result = 0;
  for (std::size_t c = 0; c < 3; ++c) {
    // Later looks recheck only the flagged channels, so a channel that has cleared is never
    // flagged again.
    if (!(flags & kFlagBits[c])) continue;
    // A flagged channel is compared against the brighter of the other two channels.
    const int others = std::max(average[(c + 1) % 3], average[(c + 2) % 3]);
    if (largest[c] > 245 || average[c] + 15 < others) result |= kFlagBits[c];
  }
  return result;
}

// Exposure balancing as the module runs it on a white sheet.
Exposures balance(const Sensor& sensor, const Sheet& white, int& passes, int& flags) {
  // Each pass reads a new row (600, 601, ...). Each flagged channel gains 80, capped at 8400, for
  // at most 33 passes. The last flags and the pass count come back through the reference
  // parameters.
  Exposures exposure = {kReferenceExposure, kReferenceExposure, kReferenceExposure};
  int row = 600;
  flags = analyse(colourLine(sensor, white, row++, exposure), kFirstLook);
  passes = 1;
  while (flags != 0 && passes < 33) {
    for (std::size_t c = 0; c < 3; ++c) {
      if (flags & kFlagBits[c]) exposure[c] = static_cast<std::uint16_t>(std::min(exposure[c] + 80, 8400));
    }
    flags = analyse(colourLine(sensor, white, row++, exposure), flags);
    ++passes;
  }
  return exposure;
}

TEST(PhysicsTest, WhiteSheetBalancesByLengtheningGreen) {
  const Sensor sensor;
  const Sheet white = whiteSheet();
  const ColourLine first = colourLine(sensor, white, 600, {kReferenceExposure, kReferenceExposure, kReferenceExposure});
  // At equal exposures, only green should lag.
  EXPECT_EQ(analyse(first, kFirstLook), 0x04) << "green too dark, blue close enough to red";
  int passes = 0;
  int flags = 0;
  const Exposures exposure = balance(sensor, white, passes, flags);
  EXPECT_EQ(flags, 0);
  EXPECT_LT(passes, 33);
  // Red and blue must stay untouched, and green must have grown without passing the cap.
  EXPECT_EQ(exposure[0], kReferenceExposure);
  EXPECT_EQ(exposure[2], kReferenceExposure);
  EXPECT_GT(exposure[1], kReferenceExposure);
  EXPECT_LE(exposure[1], 8400);
}

struct Reference {
  std::array<std::vector<int>, 3> white;  // red, green, blue per sensor pixel
};

// White references as calibration measures them: the average of 50 lines' values
// above 80.
Reference measureWhite(const Sensor& sensor, const Exposures& exposure, bool high) {
  const Sheet white = whiteSheet();
  Reference ref;
  const std::size_t pixels = static_cast<std::size_t>(kSensorPixels / (high ? 1 : 2));
  std::array<std::vector<int>, 3> sum;
  std::array<std::vector<int>, 3> count;
  for (std::size_t c = 0; c < 3; ++c) {
    sum[c].assign(pixels, 0);
    count[c].assign(pixels, 0);
  }
  for (int line = 0; line < 50; ++line) {
    const ColourLine raw = colourLine(sensor, white, 700 + line * (high ? 1 : 2), exposure, high);
    for (std::size_t c = 0; c < 3; ++c) {
      for (std::size_t x = 0; x < pixels; ++x) {
        if (raw[c][x] > 80) {
          sum[c][x] += raw[c][x];
          ++count[c][x];
        }
      }
    }
  }
  for (std::size_t c = 0; c < 3; ++c) {
    ref.white[c].resize(pixels);
    for (std::size_t x = 0; x < pixels; ++x) ref.white[c][x] = count[c][x] ? sum[c][x] / count[c][x] : 0;
  }
  return ref;
}

std::uint8_t corrected(Colour colour, int raw, int white) {
  // A raw value is clipped to its white reference and scaled so that white gives 255. For example,
  // raw 100 against white 200 gives 100 * 255 / 200 = 127.
  const int shaded = white == 0 ? 0 : std::min(raw, white) * 255 / white;
  return Optics::responseTable(colour, static_cast<std::uint8_t>(shaded));
}

// The index order 0, 1, 2 for red, green, blue matches ColourLine.
std::uint8_t channelOf(Rgb p, std::size_t c) { return c == 0 ? p.red : c == 1 ? p.green : p.blue; }

// Shading with the measured white references and the response table give the sheet
// back: what a calibrated driver delivers.
TEST(PhysicsTest, CalibratedCorrectionGivesTheSheetBack) {
  const Sensor sensor;
  int passes = 0;
  int flags = 0;
  // Balancing runs once and its exposures serve both resolutions, each with its own white
  // references.
  const Exposures exposure = balance(sensor, whiteSheet(), passes, flags);
  const Sheet sheet = sampleSheet();
  for (bool high : {true, false}) {
    const int step = high ? 1 : 2;
    const Reference ref = measureWhite(sensor, exposure, high);
    long errorSum = 0;
    long samples = 0;
    int largest = 0;
    // Rows from 1100 to 2400 are sampled every 37 lines at 300 dpi and every 74 at 150 dpi.
    for (int row = 1100; row < 2400; row += 37 * step) {
      const ColourLine raw = colourLine(sensor, sheet, row, exposure, high);
      for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t x = 0; x < raw[c].size(); ++x) {
          // Binning averages readings, not sheet values: compare where the binned pixels agree.
          const int expected = channelOf(sheet.at(static_cast<int>(x) * step, row), c);
          bool flat = true;
          // At step 2, d = 1, 2, 3 gives the offsets (1, 0), (0, 1) and (1, 1), the other three
          // pixels of the 2 x 2 block. At step 1 the loop does not run.
          for (int d = 1; d < step * step; ++d) {
            flat = flat && channelOf(sheet.at(static_cast<int>(x) * step + d % step, row + d / step), c) == expected;
          }
          if (!flat) continue;
          const int error = std::abs(corrected(static_cast<Colour>(c), raw[c][x], ref.white[c][x]) - expected);
          errorSum += error;
          largest = std::max(largest, error);
          ++samples;
        }
      }
    }
    // Requiring more than 10000 samples keeps the flat-pixel filter from reducing the bounds to a
    // handful of pixels.
    ASSERT_GT(samples, 10000);
    EXPECT_LT(static_cast<double>(errorSum) / samples, 2.0) << "dpi " << 300 / step;
    EXPECT_LE(largest, 30) << "dpi " << 300 / step;
  }
}

TEST(PhysicsTest, GrayLinesAreLinearInLuminance) {
  const Sensor sensor;
  // Only the middle exposure value is raised above kReferenceExposure for gray lines.
  Exposures exposure = {kReferenceExposure, 6460, kReferenceExposure};
  auto gray = [&](const Sheet& sheet) {
    LineSpec spec;
    spec.kind = PixelKind::Gray;
    spec.row = 10;
    spec.exposure = exposure;
    return sensor.line(sheet, spec);
  };
  const std::vector<std::uint8_t> white = gray(whiteSheet());
  for (std::uint8_t level : {std::uint8_t{30}, std::uint8_t{128}, std::uint8_t{200}}) {
    const std::vector<std::uint8_t> line = gray(Sheet(kSensorPixels, 20, {level, level, level}));
    // Both lines keep their lead pixels, so the same index x refers to the same pixel in each.
    for (std::size_t x = kLeadPixels300; x < line.size(); x += 97) {
      // Each pixel is scaled against the white sheet's reading at the same pixel. For example, 100
      // against a white reading of 200 gives 127 for level 128.
      EXPECT_NEAR(std::min(line[x], white[x]) * 255 / white[x], level, 4) << int{level} << " at " << x;
    }
  }
}

TEST(PhysicsTest, WhitePaperStaysWithinTheCalibrationRange) {
  const Optics optics;
  for (Colour c : {Colour::Red, Colour::Green, Colour::Blue}) {
    for (int x = 0; x < kSensorPixels; ++x) {
      // The limits are the helpers' own: readings above 80 count in measureWhite, and peaks above
      // 245 are flagged by analyse.
      const int raw = optics.raw(c, x, 255, kReferenceExposure);
      EXPECT_GT(raw, 80);
      EXPECT_LE(raw, 245);
    }
  }
}

}  // namespace
}  // namespace sim
