#include "driver/line_steps.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "driver/response_table.h"

namespace q480x::driver {

namespace {

// shade[white][byte]: the byte lowered to the white value and scaled to 255; a
// white value of 0 yields 0. One lookup instead of a division per byte.
using ShadeTable = std::array<std::array<std::uint8_t, 256>, 256>;

const ShadeTable& shadeTable() {
  static const ShadeTable table = [] {
    ShadeTable t{};
    for (int white = 1; white < 256; ++white)
      for (int byte = 0; byte < 256; ++byte) t[white][byte] = static_cast<std::uint8_t>(std::min(byte, white) * 255 / white);
    return t;
  }();
  return table;
}

struct ResponseColumns {
  std::array<std::uint8_t, 256> blue, green, red;
};

const ResponseColumns& responseColumns() {
  static const ResponseColumns columns = [] {
    ResponseColumns c{};
    for (int v = 0; v < 256; ++v) {
      c.blue[v] = kColourResponse[v].blue;
      c.green[v] = kColourResponse[v].green;
      c.red[v] = kColourResponse[v].red;
    }
    return c;
  }();
  return columns;
}

// Pixels that the sensor arrays hold from `first` on, at most `pixels`.
int pixelsWithinSensor(int pixels, int first, int sensorPixels) {
  if (first < 0 || first >= sensorPixels) return 0;
  return std::clamp(pixels, 0, sensorPixels - first);
}

// Index of the last complete 3-byte pixel of a line of `length` bytes; -1 if none.
int lastWholePixel(int length) { return length / 3 - 1; }

}  // namespace

void shadeColourLine(std::uint8_t* line, int pixels, int firstSensorPixel, const WhiteReference& white) {
  const ShadeTable& shade = shadeTable();
  const ResponseColumns& response = responseColumns();
  const int n = pixelsWithinSensor(pixels, firstSensorPixel, white.sensorPixels);
  const std::uint8_t* blue = white.blue + firstSensorPixel;
  const std::uint8_t* green = white.green + firstSensorPixel;
  const std::uint8_t* red = white.red + firstSensorPixel;
  for (int j = 0; j < n; ++j, line += 3) {
    line[0] = response.blue[shade[blue[j]][line[0]]];
    line[1] = response.green[shade[green[j]][line[1]]];
    line[2] = response.red[shade[red[j]][line[2]]];
  }
}

void shadeGrayLine(std::uint8_t* line, int pixels, int firstSensorPixel, const WhiteReference& white) {
  const ShadeTable& shade = shadeTable();
  const int n = pixelsWithinSensor(pixels, firstSensorPixel, white.sensorPixels);
  const std::uint8_t* green = white.green + firstSensorPixel;
  for (int j = 0; j < n; ++j) line[j] = shade[green[j]][line[j]];
}

void realignColourLines(std::uint8_t* lines, int count, int length, std::uint8_t* delay) {
  if (count <= 0 || length <= 0) return;
  std::uint8_t* previousBlock = delay;
  std::uint8_t* latest = delay + length;
  std::memcpy(latest, lines, length);
  const int whole = length / 3 * 3;
  for (int o = 0; o < count; ++o) {
    std::uint8_t* line = lines + static_cast<std::size_t>(o) * length;
    const std::uint8_t* earlier = o == count - 1 ? previousBlock : line + length;
    for (int b = 0; b < whole; b += 3) {
      line[b + 1] = earlier[b + 1];
      line[b + 2] = earlier[b + 2];
    }
  }
  std::memcpy(previousBlock, latest, length);
}

// Widening walks from the end of the line to its start, so that a destination
// that starts at or after its source never overwrites bytes still to be read.
void widenColourLine(const std::uint8_t* source, int from, std::uint8_t* destination, int to) {
  const int c = lastWholePixel(to);
  const int sp = lastWholePixel(from);
  if (c < 0) return;
  if (sp < 0) {
    std::memset(destination, 0, to);
    return;
  }
  const float ratio = static_cast<float>(c) / static_cast<float>(sp);
  for (int i = c; i >= 0; --i) {
    const int x = sp == 0 ? 0 : std::min(static_cast<int>(static_cast<float>(i) / ratio), sp);
    const std::uint8_t* s = source + 3 * x;
    std::uint8_t* d = destination + 3 * i;
    if (i == c) {
      std::memmove(d, s, 3);
    } else {
      for (int k = 0; k < 3; ++k) d[k] = static_cast<std::uint8_t>((d[3 + k] + s[k]) / 2);
    }
  }
}

void widenGrayLine(const std::uint8_t* source, int from, std::uint8_t* destination, int to) {
  if (to <= 0) return;
  if (from <= 0) {
    std::memset(destination, 0, to);
    return;
  }
  const float ratio = static_cast<float>(to) / static_cast<float>(from);
  for (int i = to - 1; i >= 0; --i) {
    const int x = std::min(static_cast<int>(static_cast<float>(i) / ratio), from - 1);
    const int next = std::min(x + 1, from - 1);
    destination[i] = i == to - 1 ? source[x] : static_cast<std::uint8_t>((source[x] + source[next]) / 2);
  }
}

namespace {

bool bitAt(const std::uint8_t* bytes, long bit) { return (bytes[bit >> 3] >> (7 - (bit & 7))) & 1; }

void setBit(std::uint8_t* bytes, long bit) { bytes[bit >> 3] |= static_cast<std::uint8_t>(0x80 >> (bit & 7)); }

}  // namespace

void widenBitLine(const std::uint8_t* source, int from, std::uint8_t* destination, int to) {
  if (to <= 0) return;
  const std::vector<std::uint8_t> copy(source, source + std::max(from, 0));
  std::memset(destination, 0, to);
  if (from <= 0) return;
  const long sourceBits = 8L * from;
  const float ratio = static_cast<float>(to) / static_cast<float>(from);
  for (long i = 0; i < 8L * to; ++i) {
    const long x = std::min(static_cast<long>(static_cast<float>(i) / ratio), sourceBits - 1);
    if (bitAt(copy.data(), x)) setBit(destination, i);
  }
}

void widenLine(PixelKind kind, const std::uint8_t* source, int from, std::uint8_t* destination, int to) {
  switch (kind) {
    case PixelKind::Colour: return widenColourLine(source, from, destination, to);
    case PixelKind::Gray: return widenGrayLine(source, from, destination, to);
    case PixelKind::OneBit: return widenBitLine(source, from, destination, to);
  }
}

void narrowColourLine(const std::uint8_t* source, int from, std::uint8_t* destination, int to) {
  const int c = to / 3;
  const int sp = from / 3;
  if (c <= 0) return;
  if (sp <= 0) {
    std::memset(destination, 0, to);
    return;
  }
  for (int k = 0; k < c; ++k) std::memcpy(destination + 3 * k, source + 3 * (static_cast<long>(k) * sp / c), 3);
}

void narrowGrayLine(const std::uint8_t* source, int from, std::uint8_t* destination, int to) {
  if (to <= 0) return;
  if (from <= 0) {
    std::memset(destination, 0, to);
    return;
  }
  for (int i = 0; i < to; ++i) destination[i] = source[static_cast<long>(i) * from / to];
}

void narrowBitLine(const std::uint8_t* source, int from, std::uint8_t* destination, int to) {
  if (to <= 0) return;
  std::memset(destination, 0, to);
  if (from <= 0) return;
  for (long i = 0; i < 8L * to; ++i)
    if (bitAt(source, i * from / to)) setBit(destination, i);
}

void narrowLine(PixelKind kind, const std::uint8_t* source, int from, std::uint8_t* destination, int to) {
  switch (kind) {
    case PixelKind::Colour: return narrowColourLine(source, from, destination, to);
    case PixelKind::Gray: return narrowGrayLine(source, from, destination, to);
    case PixelKind::OneBit: return narrowBitLine(source, from, destination, to);
  }
}

void replicateLines(std::uint8_t* lines, int stride, int sourceLines, int count) {
  if (sourceLines <= 0 || stride <= 0) return;
  const float ratio = static_cast<float>(count) / static_cast<float>(sourceLines);
  for (int k = count - 1; k >= 0; --k) {
    const int from = std::min(static_cast<int>(static_cast<float>(k) / ratio), sourceLines - 1);
    if (from != k)
      std::memcpy(lines + static_cast<std::size_t>(k) * stride, lines + static_cast<std::size_t>(from) * stride, stride);
  }
}

}  // namespace q480x::driver
