#pragma once

// Pages against the sheet they were scanned from: pixel for pixel at 300 dpi, and
// over cells of a tenth of an inch at any resolution.

#include <algorithm>
#include <vector>

#include "driver/settings.h"
#include "scan_session.h"

namespace q480x::driver {

// What the sheet shows the scanner in each mode, as a level 0..255 per channel.
enum class Channel { Red, Green, Blue, Gray, Bit, Dither };

// The level of a delivered pixel.
inline double scannedLevel(const ScannedPage& page, Channel channel, int x, int y) {
  const std::uint8_t* line = page.line(y);
  switch (channel) {
    case Channel::Red: return line[3 * x + 2];
    case Channel::Green: return line[3 * x + 1];
    case Channel::Blue: return line[3 * x];
    case Channel::Gray: return line[x];
    case Channel::Bit:
    case Channel::Dither: return (line[x / 8] >> (7 - x % 8)) & 1 ? 255.0 : 0.0;
  }
  return 0;
}

// The level of a sheet pixel at 300 dpi; one-bit pixels as the scanner thresholds
// the luminance, brightened by the green exposure.
inline double sheetLevel(const sim::Sheet& sheet, Channel channel, int x, int y, double bitGain) {
  const sim::Rgb c = sheet.at(x, y);
  switch (channel) {
    case Channel::Red: return c.red;
    case Channel::Green: return c.green;
    case Channel::Blue: return c.blue;
    case Channel::Gray: return sim::luminance(c);
    case Channel::Bit: return sim::luminance(c) * bitGain > 128 ? 255.0 : 0.0;
    case Channel::Dither: return std::min(sim::luminance(c) * bitGain, 255.0);
  }
  return 0;
}

inline std::vector<Channel> channelsOf(int scanMode) {
  switch (scanMode) {
    case kTrueColour: return {Channel::Red, Channel::Green, Channel::Blue};
    case kGray: return {Channel::Gray};
    case kHalftone: return {Channel::Dither};
    default: return {Channel::Bit};
  }
}

// PSNR of the page against the sheet over cells of a fiftieth of an inch (a whole
// number of pixels at every resolution): tolerant of how each resolution samples,
// but not of a page that is shifted, stretched, unevenly lit or off in colour.
inline double cellPsnr(const ScannedPage& page, const PageSettings& s, const sim::Sheet& sheet, double bitGain,
                       int cellsPerInch = 50) {
  const int cell = s.resolution / cellsPerInch;
  const int sheetCell = sim::kSheetDpi / cellsPerInch;
  const int cellsAcross = page.width / cell, cellsDown = page.lines / cell;
  SquaredError error;
  for (Channel channel : channelsOf(s.scanMode))
    for (int cy = 0; cy < cellsDown; ++cy)
      for (int cx = 0; cx < cellsAcross; ++cx) {
        double sum = 0;
        for (int y = cy * cell; y < (cy + 1) * cell; ++y)
          for (int x = cx * cell; x < (cx + 1) * cell; ++x) sum += scannedLevel(page, channel, x, y);
        double reference = 0;
        const int x0 = s.left * 3 + cx * sheetCell, y0 = s.top * 3 + cy * sheetCell;
        for (int y = y0; y < y0 + sheetCell; ++y)
          for (int x = x0; x < x0 + sheetCell; ++x) reference += sheetLevel(sheet, channel, x, y, bitGain);
        error.add(sum / (cell * cell), reference / (sheetCell * sheetCell));
      }
  return error.psnr();
}

// PSNR pixel for pixel of a 300-dpi page against the sheet.
inline double pixelPsnr(const ScannedPage& page, const PageSettings& s, const sim::Sheet& sheet, double bitGain) {
  SquaredError error;
  for (Channel channel : channelsOf(s.scanMode))
    for (int y = 0; y < page.lines; ++y)
      for (int x = 0; x < page.width; ++x)
        error.add(scannedLevel(page, channel, x, y), sheetLevel(sheet, channel, s.left * 3 + x, s.top * 3 + y, bitGain));
  return error.psnr();
}

}  // namespace q480x::driver
