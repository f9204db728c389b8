#pragma once

// One line as the scanner sends it: lead bytes, then the sensor's pixels.

#include <array>
#include <cstdint>
#include <vector>

#include "sim/optics.h"
#include "sim/sheet.h"

namespace sim {

// Bytes (one-bit lines: pixels) the scanner sends before the first sensor pixel.
inline constexpr int kLeadPixels300 = 60;
inline constexpr int kLeadPixels150 = 30;

enum class PixelKind { OneBit, Gray, Colour };

struct LineSpec {
  PixelKind kind = PixelKind::Gray;
  bool highResolution = true;          // 300 dpi; 150 dpi bins two pixels and two rows
  int halftone = 0;                    // one-bit lines: 0 plain threshold, 1..3 patterns
  Colour component = Colour::Green;    // colour lines: which one
  int row = 0;                         // sheet row under the green and red sensor rows
  std::array<std::uint16_t, 3> exposure = {kReferenceExposure, kReferenceExposure, kReferenceExposure};  // red, green, blue
};

// Rows of the sheet by which the blue sensor row trails the others: one line in
// colour (two 300-dpi rows at 150 dpi), none in gray and one-bit lines, which come
// from the green row alone.
int blueRowLag(const LineSpec& spec);

class Sensor {
 public:
  // The bytes of one line: kLeadPixels300 (or 150) lead pixels showing the white
  // backing, then 2552 (or 1276) sensor pixels. The blue sensor row trails the green
  // and red rows by one line, so a blue line shows the rows one line above `row`.
  // One-bit lines pack eight pixels a byte, most significant bit first, 1 for white,
  // the last byte filled up with white.
  std::vector<std::uint8_t> line(const Sheet& sheet, const LineSpec& spec) const;

  const Optics& optics() const { return optics_; }

 private:
  std::vector<std::uint8_t> eightBitLine(const Sheet& sheet, const LineSpec& spec, int top, int step) const;
  std::vector<std::uint8_t> oneBitLine(const Sheet& sheet, const LineSpec& spec, int top, int step) const;

  Optics optics_;
};

// The luminance of a sheet pixel: 0.299 R + 0.587 G + 0.114 B, rounded.
std::uint8_t luminance(Rgb pixel);

}  // namespace sim
