/*
 * Turns sheet rows into the bytes of one scanner line. line picks the sheet rows (with the blue
 * row trailing) and the binning step. eightBitLine then sums Optics::raw readings over each bin,
 * while oneBitLine thresholds each bin's mean luminance against one row of a halftone matrix. Both
 * paths put the lead pixels first, then kSensorPixels / step sensor pixels.
 */
#include "sim/sensor.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

std::uint8_t channel(Rgb pixel, Colour colour) {
  switch (colour) {
    case Colour::Red:
      return pixel.red;
    case Colour::Green:
      return pixel.green;
    default:
      return pixel.blue;
  }
}

// Rounds towards minus infinity, unlike /, so a row above the sheet maps to a line of its own:
// floorDiv(-1, 2) is -1 where -1 / 2 is 0.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

std::uint8_t luminance(Rgb pixel) {
  // Adding 500 rounds to nearest; white (255, 255, 255) gives 255.
  return static_cast<std::uint8_t>((299 * pixel.red + 587 * pixel.green + 114 * pixel.blue + 500) / 1000);
}

int blueRowLag(const LineSpec& spec) {
  if (spec.kind != PixelKind::Colour) return 0;
  return spec.highResolution ? 1 : 2;
}

std::vector<std::uint8_t> Sensor::line(const Sheet& sheet, const LineSpec& spec) const {
  const int step = spec.highResolution ? 1 : 2;
  // Rows above the sheet, such as row -1 for blue at row 0, read whatever Sheet::at gives outside
  // the sheet.
  const int top = spec.component == Colour::Blue ? spec.row - blueRowLag(spec) : spec.row;
  return spec.kind == PixelKind::OneBit ? oneBitLine(sheet, spec, top, step) : eightBitLine(sheet, spec, top, step);
}

std::vector<std::uint8_t> Sensor::eightBitLine(const Sheet& sheet, const LineSpec& spec, int top, int step) const {
  const bool colour = spec.kind == PixelKind::Colour;
  const Colour sensorRow = colour ? spec.component : Colour::Green;
  const int exposure = spec.exposure[static_cast<std::size_t>(sensorRow)];
  const int lead = spec.highResolution ? kLeadPixels300 : kLeadPixels150;
  const int pixels = kSensorPixels / step;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(lead + pixels));
  // The lead bytes show the white backing: sensor pixel 0's reading of level 255.
  std::fill_n(out.begin(), lead, static_cast<std::uint8_t>(optics_.raw(sensorRow, 0, 255, exposure)));
  const int cells = step * step;
  for (int k = 0; k < pixels; ++k) {
    int sum = 0;
    for (int dy = 0; dy < step; ++dy) {
      for (int dx = 0; dx < step; ++dx) {
        const int x = k * step + dx;
        const Rgb pixel = sheet.at(x, top + dy);
        const std::uint8_t level =
            colour ? Optics::responseLevel(sensorRow, channel(pixel, sensorRow)) : luminance(pixel);
        sum += optics_.raw(sensorRow, x, level, exposure);
      }
    }
    // This is the rounded mean of the bin: readings 180, 181, 182 and 183 at 150 dpi sum to 726,
    // and (726 + 2) / 4 = 182.
    out[static_cast<std::size_t>(lead + k)] = static_cast<std::uint8_t>((sum + cells / 2) / cells);
  }
  return out;
}

std::vector<std::uint8_t> Sensor::oneBitLine(const Sheet& sheet, const LineSpec& spec, int top, int step) const {
  const int lead = spec.highResolution ? kLeadPixels300 : kLeadPixels150;
  const int pixels = kSensorPixels / step;
  const int bits = lead + pixels;
  // Starting from 0xFF leaves every pixel white unless it is cleared, the lead pixels and padding
  // included. At 300 dpi, 60 + 2552 = 2612 bits take 327 bytes.
  std::vector<std::uint8_t> out(static_cast<std::size_t>((bits + 7) / 8), 0xFF);
  const double scale = static_cast<double>(spec.exposure[static_cast<std::size_t>(Colour::Green)]) / kReferenceExposure;
  const int lineIndex = floorDiv(top, step);
  const int size = halftoneSize(spec.halftone);
  const int matrixRow = ((lineIndex % size) + size) % size;
  const int cells = step * step;
  for (int k = 0; k < pixels; ++k) {
    int sum = 0;
    for (int dy = 0; dy < step; ++dy) {
      for (int dx = 0; dx < step; ++dx) sum += luminance(sheet.at(k * step + dx, top + dy));
    }
    // The bin's mean is rounded in integers before the exposure scale is applied.
    const long value = std::clamp(std::lround((sum + cells / 2) / cells * scale), 0L, 255L);
    if (value <= halftoneThreshold(spec.halftone, matrixRow, k)) {
      const int bit = lead + k;
      // Bit lead + k counts from the most significant bit, so bit 65 is mask 0x40 of byte 8.
      out[static_cast<std::size_t>(bit / 8)] &= static_cast<std::uint8_t>(~(0x80 >> (bit % 8)));
    }
  }
  return out;
}

}  // namespace sim
