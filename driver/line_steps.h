#pragma once

// The image steps of a page, each over line buffers: shading correction, colour
// realignment, widening and narrowing of lines, and the replication of lines.
// Colour pixels are three bytes: blue, green, red.

#include <cstddef>
#include <cstdint>

#include "link/scanner_link.h"

namespace q480x::driver {

// The white references of one native resolution, one byte per sensor pixel.
struct WhiteReference {
  const std::uint8_t* blue;
  const std::uint8_t* green;
  const std::uint8_t* red;
  int sensorPixels;
};

// Divides the first `pixels` colour pixels of `line` by the white references of
// sensor pixels `firstSensorPixel`.., then maps them through the colour response.
void shadeColourLine(std::uint8_t* line, int pixels, int firstSensorPixel, const WhiteReference& white);

// The same for gray pixels, against the green references, without the response.
void shadeGrayLine(std::uint8_t* line, int pixels, int firstSensorPixel, const WhiteReference& white);

// Green and red reach the sensor one scan line after blue. `lines` holds `count`
// raw lines of `length` bytes, the latest scanned first in memory. Each line takes
// green and red from the line scanned before it; the earliest from `delay[0]`,
// the line that preceded the block. The latest raw line (before realignment)
// becomes the new `delay[0]`. `delay` holds two lines of `length` bytes.
void realignColourLines(std::uint8_t* lines, int count, int length, std::uint8_t* delay);

// Widens one line in place from `from` to `to` bytes (to ≥ from). `source` and
// `destination` may overlap as long as destination ≥ source.
void widenColourLine(const std::uint8_t* source, int from, std::uint8_t* destination, int to);
void widenGrayLine(const std::uint8_t* source, int from, std::uint8_t* destination, int to);
void widenBitLine(const std::uint8_t* source, int from, std::uint8_t* destination, int to);
void widenLine(PixelKind kind, const std::uint8_t* source, int from, std::uint8_t* destination, int to);

// Narrows one line from `from` to `to` bytes by the nearest sample; the buffers
// do not overlap.
void narrowColourLine(const std::uint8_t* source, int from, std::uint8_t* destination, int to);
void narrowGrayLine(const std::uint8_t* source, int from, std::uint8_t* destination, int to);
void narrowBitLine(const std::uint8_t* source, int from, std::uint8_t* destination, int to);
void narrowLine(PixelKind kind, const std::uint8_t* source, int from, std::uint8_t* destination, int to);

// Spreads the first `sourceLines` lines of `stride` bytes over `count` lines in
// place: output line k is source line trunc(k / (count / sourceLines)).
void replicateLines(std::uint8_t* lines, int stride, int sourceLines, int count);

}  // namespace q480x::driver
