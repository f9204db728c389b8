#include "driver/calibration.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <vector>

#include "driver/acquisition.h"
#include "link/scanner_link.h"

namespace q480x::driver {

namespace {

// Analyse looks at the centre of the line only.
constexpr int kCentreFirstPixel = 450;
constexpr int kCentrePixels = kSensorPixels300 - 899;
constexpr int kSaturated = 245;
constexpr int kBalanceTolerance = 15;
// Sensor values at or below this are dark noise, not paper.
constexpr int kNoiseFloor = 80;

// A white sheet, as what the calibration measures tells it. The white references
// divide every later pixel, so references taken from print, a coloured or grey sheet
// or no sheet would spoil every scan until the next calibration. White paper
//  - reads above the noise floor at every pixel of every line under the sheet (print
//    and a dark or missing sheet read dark somewhere); pixels beyond a narrow sheet's
//    edges read the floor in every line and keep their references, as the
//    measurement leaves them;
//  - reads the same line after line, within kLineSpreadPercent of the pixel's mean
//    and a few levels of noise (print changes along the sheet);
//  - varies across the sensor only as the lamp and the sensor's pixels do, smoothly
//    and by a few percent from one pixel to the next, so each pixel's mean lies within
//    kNeighbourPercent of the mean of its neighbours (print makes edges);
//  - is bright: each colour's typical reading is at least kBrightPaper, half the
//    scale, where white reads about 200 once the exposures are balanced.
constexpr int kLineSpreadPercent = 12;
constexpr int kNoiseLevels = 4;
constexpr int kNeighbourPercent = 12;
constexpr int kNeighbours = 8;  // on each side
constexpr int kBrightPaper = 128;
// A sheet's edge may cover its outermost pixels in part; they are not judged.
constexpr int kEdgePixels = 2;

constexpr int kWhiteLines = 50;
constexpr int kEnoughWhiteLines = 10;
// The references are measured two inches into the sheet.
constexpr int kCalibrationDepth = 200;

constexpr int kColourBytes300 = 3 * kSensorPixels300;
constexpr int kColourBytes150 = 3 * kSensorPixels150;

// Pixel byte of each colour, and its flag.
constexpr int kByteOf[3] = {2, 1, 0};  // red, green, blue
constexpr int kFlagOf[3] = {kRaiseRed, kRaiseGreen, kRaiseBlue};

struct ColourStatistics {
  int average;
  int largest;
};

std::array<ColourStatistics, 3> centreStatistics(const std::uint8_t* line) {
  std::array<ColourStatistics, 3> stats{};
  for (int colour = 0; colour < 3; ++colour) {
    long sum = 0;
    int largest = 0;
    for (int p = kCentreFirstPixel; p < kCentreFirstPixel + kCentrePixels; ++p) {
      const int value = line[3 * p + kByteOf[colour]];
      sum += value;
      largest = std::max(largest, value);
    }
    stats[colour] = {static_cast<int>(sum / kCentrePixels), largest};
  }
  return stats;
}

int firstLook(const std::array<ColourStatistics, 3>& stats) {
  for (const ColourStatistics& s : stats)
    if (s.largest > kSaturated) return kFirstLook;
  int reference = kRed;
  for (int colour : {kGreen, kBlue})
    if (stats[colour].average > stats[reference].average) reference = colour;
  int flags = 0;
  for (int colour = 0; colour < 3; ++colour)
    if (colour != reference && stats[colour].average + kBalanceTolerance < stats[reference].average)
      flags |= kFlagOf[colour];
  return flags;
}

int laterLook(const std::array<ColourStatistics, 3>& stats, int flags) {
  int answer = 0;
  for (int colour = 0; colour < 3; ++colour) {
    if (!(flags & kFlagOf[colour])) continue;
    const int brighterOther =
        std::max(stats[(colour + 1) % 3].average, stats[(colour + 2) % 3].average);
    if (stats[colour].largest > kSaturated || stats[colour].average + kBalanceTolerance < brighterOther)
      answer |= kFlagOf[colour];
  }
  return answer;
}

TransferParams whiteLineParams(std::uint16_t port, InterfaceMode mode, bool highResolution, int lines,
                               std::uint8_t* destination) {
  TransferParams params;
  params.port = port;
  params.mode = mode;
  params.kind = PixelKind::Colour;
  params.highResolution = highResolution;
  params.halftone = 0;
  params.lines = lines;
  params.bytesPerLine = highResolution ? kColourBytes300 : kColourBytes150;
  params.destination = destination;
  return params;
}

void sendExposures(std::uint16_t port, const std::uint16_t exposure[3]) {
  SetExposureTime(port, exposure[kRed], exposure[kGreen], exposure[kBlue]);
}

// Raises the exposure of the darker colours until the three are about equally
// bright. The times are kept only when they settle.
void balanceExposures(std::uint16_t port, InterfaceMode mode, ShadingRecord& shading, std::uint8_t* line) {
  std::uint16_t exposure[3] = {shading.exposure[kRed], shading.exposure[kGreen], shading.exposure[kBlue]};
  TransferParams params = whiteLineParams(port, mode, true, 1, line);
  sendExposures(port, exposure);
  SetIOParam(params);
  if (ReadLines(params, nullptr, 0) > 0) {
    int flags = analyseWhiteLine(line, kFirstLook);
    for (int pass = 0; flags != 0 && pass < kBalancePasses; ++pass) {
      raiseExposures(exposure, flags);
      sendExposures(port, exposure);
      if (ReadLines(params, nullptr, 0) <= 0) break;
      flags = analyseWhiteLine(line, flags);
    }
    if (flags == 0) std::copy(exposure, exposure + 3, shading.exposure);
  }
  if (const int longest = longestExposure(exposure); longest >= 0)
    shading.longestExposure = static_cast<std::uint16_t>(longest);
}

CalibrationRun measureWhite(std::uint16_t port, InterfaceMode mode, ShadingRecord& shading, std::uint8_t* lines300,
                            std::uint8_t* lines150) {
  sendExposures(port, shading.exposure);
  TransferParams high = whiteLineParams(port, mode, true, kWhiteLines, lines300);
  const int read300 = ReadLines(high, nullptr, 0);
  if (read300 <= kEnoughWhiteLines) return CalibrationRun::NoSheet;
  if (!readsWhiteSheet(lines300, read300, kSensorPixels300)) return CalibrationRun::NotWhite;
  TransferParams low = whiteLineParams(port, mode, false, kWhiteLines, lines150);
  const int read150 = ReadLines(low, nullptr, 0);
  if (read150 <= kEnoughWhiteLines) return CalibrationRun::NoSheet;
  if (!readsWhiteSheet(lines150, read150, kSensorPixels150)) return CalibrationRun::NotWhite;
  measureWhiteReferences(lines300, read300, kSensorPixels300, shading.white300[kRed], shading.white300[kGreen],
                         shading.white300[kBlue]);
  measureWhiteReferences(lines150, read150, kSensorPixels150, shading.white150[kRed], shading.white150[kGreen],
                         shading.white150[kBlue]);
  return CalibrationRun::Measured;
}

struct PixelReadings {
  int least = 255;
  int most = 0;
  int mean = 0;
};

std::vector<PixelReadings> readingsOf(const std::uint8_t* lines, int count, int pixels, int colour) {
  std::vector<PixelReadings> readings(static_cast<std::size_t>(pixels));
  const std::size_t lineBytes = 3 * static_cast<std::size_t>(pixels);
  for (int k = 0; k < pixels; ++k) {
    PixelReadings& r = readings[static_cast<std::size_t>(k)];
    const std::uint8_t* first = lines + 3 * static_cast<std::size_t>(k) + kByteOf[colour];
    long sum = 0;
    for (int line = 0; line < count; ++line) {
      const int value = first[static_cast<std::size_t>(line) * lineBytes];
      r.least = std::min(r.least, value);
      r.most = std::max(r.most, value);
      sum += value;
    }
    r.mean = static_cast<int>(sum / count);
  }
  return readings;
}

// The means of the pixels under the sheet: a sheet narrower than the sensor leaves
// pixels at its ends that read the noise floor in every line (their references stay
// as they were); nullopt when a pixel under the sheet reads dark or unsteadily.
std::optional<std::vector<int>> steadyMeans(const std::vector<PixelReadings>& readings) {
  const auto uncovered = [](const PixelReadings& r) { return r.most <= kNoiseFloor; };
  const auto first = std::find_if_not(readings.begin(), readings.end(), uncovered);
  const auto last = std::find_if_not(readings.rbegin(), readings.rend(), uncovered).base();
  if (last - first - 2 * kEdgePixels < static_cast<std::ptrdiff_t>(readings.size()) / 2) return std::nullopt;
  std::vector<int> means;
  for (auto r = first + kEdgePixels; r != last - kEdgePixels; ++r) {
    if (r->least <= kNoiseFloor || r->most - r->least > r->mean * kLineSpreadPercent / 100 + kNoiseLevels)
      return std::nullopt;
    means.push_back(r->mean);
  }
  return means;
}

bool smoothAcross(const std::vector<int>& means) {
  const int pixels = static_cast<int>(means.size());
  for (int k = 0; k < pixels; ++k) {
    long sum = 0;
    int counted = 0;
    for (int n = std::max(k - kNeighbours, 0); n <= std::min(k + kNeighbours, pixels - 1); ++n) {
      if (n == k) continue;
      sum += means[static_cast<std::size_t>(n)];
      ++counted;
    }
    if (counted == 0) continue;
    const long around = sum / counted;
    if (std::abs(means[static_cast<std::size_t>(k)] - around) * 100 > around * kNeighbourPercent) return false;
  }
  return true;
}

int median(std::vector<int> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

bool scannerClassAccepted(std::uint16_t port, InterfaceMode mode) {
  const std::uint16_t scannerClass = ReverseCommand_LPT(port, REG_CLASS, mode);
  return scannerClass == 0x30 || scannerClass == 0x20;
}

}  // namespace

bool readsWhiteSheet(const std::uint8_t* lines, int count, int pixels) {
  if (count <= 0 || pixels <= 0) return false;
  for (int colour = 0; colour < 3; ++colour) {
    const std::optional<std::vector<int>> means = steadyMeans(readingsOf(lines, count, pixels, colour));
    if (!means || !smoothAcross(*means) || median(*means) < kBrightPaper) return false;
  }
  return true;
}

int analyseWhiteLine(const std::uint8_t* line, int flags) {
  const auto stats = centreStatistics(line);
  return (flags & kFirstLook) ? firstLook(stats) : laterLook(stats, flags);
}

void raiseExposures(std::uint16_t exposure[3], int flags) {
  for (int colour = 0; colour < 3; ++colour)
    if (flags & kFlagOf[colour])
      exposure[colour] = static_cast<std::uint16_t>(std::min(exposure[colour] + kExposureStep, int{kMaxExposure}));
}

int longestExposure(const std::uint16_t exposure[3]) {
  for (int colour = 0; colour < 3; ++colour)
    if (exposure[colour] > exposure[(colour + 1) % 3] && exposure[colour] > exposure[(colour + 2) % 3]) return colour;
  return -1;
}

void measureWhiteReferences(const std::uint8_t* lines, int count, int pixels, std::uint8_t* red,
                            std::uint8_t* green, std::uint8_t* blue) {
  std::uint8_t* reference[3] = {red, green, blue};
  std::vector<long> sum(3 * static_cast<std::size_t>(pixels), 0);
  std::vector<int> counted(3 * static_cast<std::size_t>(pixels), 0);
  for (int line = 0; line < count; ++line) {
    const std::uint8_t* pixel = lines + static_cast<std::size_t>(line) * 3 * pixels;
    for (int k = 0; k < pixels; ++k, pixel += 3)
      for (int colour = 0; colour < 3; ++colour)
        if (const int value = pixel[kByteOf[colour]]; value > kNoiseFloor) {
          sum[3 * k + colour] += value;
          ++counted[3 * k + colour];
        }
  }
  for (int k = 0; k < pixels; ++k)
    for (int colour = 0; colour < 3; ++colour)
      if (counted[3 * k + colour] != 0)
        reference[colour][k] = static_cast<std::uint8_t>(sum[3 * k + colour] / counted[3 * k + colour]);
}

CalibrationRun runCalibration(ShadingRecord& shading) {
  const std::uint16_t port = FindScannerPort();
  if (port == 0) return CalibrationRun::NoScanner;
  const InterfaceMode mode = GetInterfaceMode(port);
  if (mode == InterfaceMode::Unknown || !scannerClassAccepted(port, mode)) return CalibrationRun::NoScanner;

  // The record is measured into a copy: a sheet found not white leaves it as it was.
  CalibrationRun outcome = CalibrationRun::NoSheet;
  ShadingRecord measured = shading;
  if (ReverseCommand_LPT(port, REG_PAPER, mode) == PAPER_READY) {
    std::vector<std::uint8_t> lines300(static_cast<std::size_t>(kWhiteLines) * kColourBytes300, 0);
    std::vector<std::uint8_t> lines150(static_cast<std::size_t>(kWhiteLines) * kColourBytes150, 0);
    SkipToTop(port, kCalibrationDepth);
    balanceExposures(port, mode, measured, lines300.data());
    outcome = measureWhite(port, mode, measured, lines300.data(), lines150.data());
  }
  ReverseCommand_LPT(port, CMD_EJECT, mode);
  if (outcome == CalibrationRun::Measured) shading = measured;
  return outcome;
}

}  // namespace q480x::driver
