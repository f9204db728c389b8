/*
 * Corrects and rescales scan lines, either in place or between buffers. Shading scales each byte
 * by its sensor pixel's white reference through a 256 × 256 table built on first use, and colour
 * bytes then pass through one response column per channel. Realignment moves green and red by one
 * scan line; the caller's delay buffer carries the last raw line from one call to the next.
 * Widening and narrowing map each destination sample to a source sample through an IndexMap that
 * each step keeps per thread and refills only when the line shape changes. Replication maps whole
 * lines in the same way.
 */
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

// The function-local static is built once and its initialisation is thread-safe. Example: white
// 200 and byte 100 give 100 × 255 / 200 = 127, and byte 220 is capped at 200, which gives 255.
const ShadeTable& shadeTable() {
  static const ShadeTable table = [] {
    ShadeTable t{};
    // Row 0 keeps the zeros of the value-initialisation, so a white reference of 0 turns the byte
    // into 0 instead of dividing by zero.
    for (int white = 1; white < 256; ++white)
      for (int byte = 0; byte < 256; ++byte) t[white][byte] = static_cast<std::uint8_t>(std::min(byte, white) * 255 / white);
    return t;
  }();
  return table;
}

// Each channel of kColourResponse gets its own contiguous column, indexed by the shaded byte.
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
  // A start outside the sensor gives no pixels. Otherwise the count is capped at the pixels that
  // remain: 100 pixels from 2500 on a 2552-pixel sensor give 52.
  if (first < 0 || first >= sensorPixels) return 0;
  return std::clamp(pixels, 0, sensorPixels - first);
}

// Index of the last complete 3-byte pixel of a line of `length` bytes; -1 if none.
int lastWholePixel(int length) { return length / 3 - 1; }

}  // namespace

void shadeColourLine(std::uint8_t* line, int pixels, int firstSensorPixel, const WhiteReference& white) {
  const ShadeTable& shade = shadeTable();
  const ResponseColumns& response = responseColumns();
  // Pixels past the end of the white references are left as they were scanned.
  const int n = pixelsWithinSensor(pixels, firstSensorPixel, white.sensorPixels);
  const std::uint8_t* blue = white.blue + firstSensorPixel;
  const std::uint8_t* green = white.green + firstSensorPixel;
  const std::uint8_t* red = white.red + firstSensorPixel;
  // Each byte is shaded against the reference of its own channel and then replaced by that
  // channel's response.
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
    // Blue stays where it is. Trailing bytes beyond a multiple of three are not touched.
    for (int b = 0; b < whole; b += 3) {
      line[b + 1] = earlier[b + 1];
      line[b + 2] = earlier[b + 2];
    }
  }
  // Within one call, the second line of delay serves only as scratch space.
  std::memcpy(previousBlock, latest, length);
}

namespace {

// Source index of every destination index of one line shape. Every line of a page
// has the same shape, so each step keeps the map of the last shape it saw.
class IndexMap {
 public:
  // x = trunc(i / ratio), at most `last`, for i in 0..count-1, ratio in single precision.
  const std::vector<int>& byRatio(int count, int to, int from, int last) {
    // The first call always fills the map, because count_ starts at -1.
    if (!matches(count, to, from, last)) {
      // Example: to 12 and from 6 give a ratio of 2, so i = 5 maps to trunc(2.5) = 2.
      const float ratio = static_cast<float>(to) / static_cast<float>(from);
      fill(count, to, from, last, [&](int i) { return static_cast<int>(static_cast<float>(i) / ratio); });
    }
    return x_;
  }
  // x = i × numerator / denominator for i in 0..count-1.
  const std::vector<int>& byProportion(int count, int numerator, int denominator) {
    if (!matches(count, numerator, denominator, -1))
      fill(count, numerator, denominator, -1, [&](int i) {
        // The product is taken in 64 bits, so bit counts multiplied by byte counts cannot overflow
        // int.
        return static_cast<int>(static_cast<long long>(i) * numerator / denominator);
      });
    return x_;
  }

 private:
  // Both builders share one cache. byProportion keys on last = -1, and none of the byRatio callers
  // here pass that value.
  bool matches(int count, int a, int b, int last) const {
    return count == count_ && a == a_ && b == b_ && last == last_;
  }
  template <typename Index>
  void fill(int count, int a, int b, int last, Index index) {
    x_.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) x_[i] = last >= 0 ? std::min(index(i), last) : index(i);
    count_ = count, a_ = a, b_ = b, last_ = last;
  }
  std::vector<int> x_;
  int count_ = -1, a_ = 0, b_ = 0, last_ = 0;
};

// Bits count from the most significant bit of byte 0. For example, bit 10 reads byte 1 shifted
// right by 5.
int bitAt(const std::uint8_t* bytes, int bit) { return (bytes[bit >> 3] >> (7 - (bit & 7))) & 1; }

// Destination byte j gathers the source bits x[8j] .. x[8j + 7], most significant first.
void gatherBits(const std::uint8_t* source, const std::vector<int>& x, std::uint8_t* destination, int to) {
  for (int j = 0; j < to; ++j) {
    // x must hold at least 8 × to indices, and each index must lie within the source.
    const int* bits = x.data() + 8 * j;
    int byte = 0;
    for (int k = 0; k < 8; ++k) byte = byte << 1 | bitAt(source, bits[k]);
    destination[j] = static_cast<std::uint8_t>(byte);
  }
}

}  // namespace

// Widening walks from the end of the line to its start, so that a destination
// that starts at or after its source never overwrites bytes still to be read.
void widenColourLine(const std::uint8_t* source, int from, std::uint8_t* destination, int to) {
  const int c = lastWholePixel(to);
  const int sp = lastWholePixel(from);
  // A destination shorter than one pixel is left untouched. A source shorter than one pixel clears
  // the destination.
  if (c < 0) return;
  if (sp < 0) {
    std::memset(destination, 0, to);
    return;
  }
  thread_local IndexMap map;
  // A single source pixel maps every index to 0. Otherwise the ratio c / sp spreads source pixels
  // 0..sp over destination pixels 0..c, with a cap at sp so that float rounding cannot pass the
  // last pixel.
  const std::vector<int>& x = sp == 0 ? map.byProportion(c + 1, 0, 1) : map.byRatio(c + 1, c, sp, sp);
  // memmove is used because this destination pixel may overlap the source pixel it copies.
  std::memmove(destination + 3 * c, source + 3 * x[c], 3);
  for (int i = c - 1; i >= 0; --i) {
    const std::uint8_t* s = source + 3 * x[i];
    std::uint8_t* d = destination + 3 * i;
    // Each pixel averages its source pixel with the destination pixel already written on its
    // right. Example: widening 2 pixels to 4 gives c = 3, sp = 1 and x = 0, 0, 0, 1. Then d3 = s1,
    // d2 = (d3 + s0) / 2, d1 = (d2 + s0) / 2 and d0 = (d1 + s0) / 2.
    for (int k = 0; k < 3; ++k) d[k] = static_cast<std::uint8_t>((d[3 + k] + s[k]) / 2);
  }
}

void widenGrayLine(const std::uint8_t* source, int from, std::uint8_t* destination, int to) {
  if (to <= 0) return;
  if (from <= 0) {
    std::memset(destination, 0, to);
    return;
  }
  thread_local IndexMap map;
  const std::vector<int>& x = map.byRatio(to, to, from, from - 1);
  destination[to - 1] = source[x[to - 1]];
  for (int i = to - 2; i >= 0; --i) {
    // Each byte averages two neighbouring source bytes, and the last byte repeats at the end.
    // Example with separate buffers, widening 2 bytes to 4: x = 0, 0, 1, 1, which gives (s0 + s1)
    // / 2, (s0 + s1) / 2, s1, s1.
    const int next = std::min(x[i] + 1, from - 1);
    destination[i] = static_cast<std::uint8_t>((source[x[i]] + source[next]) / 2);
  }
}

void widenBitLine(const std::uint8_t* source, int from, std::uint8_t* destination, int to) {
  if (to <= 0) return;
  if (from <= 0) {
    std::memset(destination, 0, to);
    return;
  }
  // The source is copied first, so gathering can write the destination whatever the overlap.
  thread_local std::vector<std::uint8_t> copy;
  copy.assign(source, source + from);
  thread_local IndexMap map;
  // Destination bit i takes source bit trunc(i × from / to), capped at the last source bit.
  // Widening 1 byte to 2 repeats each bit twice.
  gatherBits(copy.data(), map.byRatio(8 * to, to, from, 8 * from - 1), destination, to);
}

// A kind outside the three cases writes nothing.
void widenLine(PixelKind kind, const std::uint8_t* source, int from, std::uint8_t* destination, int to) {
  switch (kind) {
    case PixelKind::Colour: return widenColourLine(source, from, destination, to);
    case PixelKind::Gray: return widenGrayLine(source, from, destination, to);
    case PixelKind::OneBit: return widenBitLine(source, from, destination, to);
  }
}

void narrowColourLine(const std::uint8_t* source, int from, std::uint8_t* destination, int to) {
  // Whole pixels only: bytes that do not complete a pixel are ignored in the source and left
  // unwritten in the destination.
  const int c = to / 3;
  const int sp = from / 3;
  if (c <= 0) return;
  if (sp <= 0) {
    std::memset(destination, 0, to);
    return;
  }
  thread_local IndexMap map;
  // Pixel k takes source pixel k × sp / c, rounded down. Narrowing 10 pixels to 4 takes pixels 0,
  // 2, 5, 7.
  const std::vector<int>& x = map.byProportion(c, sp, c);
  for (int k = 0; k < c; ++k) std::memcpy(destination + 3 * k, source + 3 * x[k], 3);
}

void narrowGrayLine(const std::uint8_t* source, int from, std::uint8_t* destination, int to) {
  if (to <= 0) return;
  if (from <= 0) {
    std::memset(destination, 0, to);
    return;
  }
  thread_local IndexMap map;
  const std::vector<int>& x = map.byProportion(to, from, to);
  for (int i = 0; i < to; ++i) destination[i] = source[x[i]];
}

void narrowBitLine(const std::uint8_t* source, int from, std::uint8_t* destination, int to) {
  if (to <= 0) return;
  if (from <= 0) {
    std::memset(destination, 0, to);
    return;
  }
  thread_local IndexMap map;
  // Bit i takes source bit i × from / to. Narrowing 3 bytes to 1 takes bits 0, 3, 6, … 21.
  gatherBits(source, map.byProportion(8 * to, from, to), destination, to);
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
    // A line that is its own source is not copied.
    if (from != k)
      std::memcpy(lines + static_cast<std::size_t>(k) * stride, lines + static_cast<std::size_t>(from) * stride, stride);
  }
}

}  // namespace q480x::driver
