// The 256-colour copy of an opened 24-bit page: every pixel is put on the fixed
// conversion palette through an 8 x 8 ordered dither. The source is read batch by
// batch with ordinary reads, so another program shortening it makes a failed read
// (FileException), not a fault in mapped memory; output lines are made in batches
// of about 300,000 bytes, in the source's line order, straight into the result
// stream of a new version of the destination that replaces it only when complete.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "bitmap/color256.h"
#include "bitmap/misc.h"
#include "bitmap/transform.h"
#include "pelvane/TBitmapFile.h"
#include "platform/file.h"
#include "platform/replacement_file.h"

namespace {

using namespace pelvane::bitmap;

constexpr std::uint32_t kOutputPixelOffset = kFileHeaderSize + kInfoHeaderSize + 256 * 4;  // 1078

constexpr std::string_view kOpenError = "error on CreateFile";
constexpr std::string_view kSizeError = "error on CreateFileMapping";

// Each channel value's cube level and what is left over above it, which the
// dither threshold of the pixel's position decides on.
struct ChannelSteps {
  std::array<std::uint8_t, 256> level;
  std::array<std::uint8_t, 256> remainder;
};

constexpr ChannelSteps kChannelSteps = [] {
  ChannelSteps steps{};
  for (int v = 0; v < 256; ++v) {
    steps.level[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v / kCubeStep);
    steps.remainder[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v % kCubeStep);
  }
  return steps;
}();

constexpr int ditheredLevel(std::uint8_t value, int threshold) {
  return kChannelSteps.level[value] + (threshold < kChannelSteps.remainder[value] ? 1 : 0);
}

// For each place of the dither matrix (row, then column) and each channel (blue,
// green, red), every value's dithered cube level already weighted by the
// channel's place in the cube index, so a pixel costs three look-ups and two
// additions. Made on first use: 48 KB of table is more than a compiler's
// constant evaluation is willing to do, and a process that never reduces a page
// should not pay for it at load.
using ChannelTables = std::array<std::array<std::uint8_t, 256>, 3>;
using DitherTables = std::array<std::array<ChannelTables, 8>, 8>;
DitherTables makeDitherTables() {
  constexpr int kWeights[3] = {kCubeLevels * kCubeLevels, kCubeLevels, 1};
  DitherTables tables{};
  for (std::size_t y = 0; y < 8; ++y) {
    for (std::size_t x = 0; x < 8; ++x) {
      for (std::size_t channel = 0; channel < 3; ++channel) {
        for (int v = 0; v < 256; ++v) {
          tables[y][x][channel][static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(
              kWeights[channel] * ditheredLevel(static_cast<std::uint8_t>(v), kDitherMatrix[y][x]));
        }
      }
    }
  }
  return tables;
}

const DitherTables& ditherTables() {
  static const DitherTables tables = makeDitherTables();
  return tables;
}

std::uint8_t reducePixel(const std::uint8_t* in, const ChannelTables& tables) {
  return kCubeEntries[static_cast<std::size_t>(tables[0][in[0]] + tables[1][in[1]] + tables[2][in[2]])];
}

// Source line `y` (three bytes blue, green, red per pixel) to palette entries.
void reduceLine(const std::uint8_t* in, std::int32_t width, std::int32_t y, std::uint8_t* out) {
  const auto& row = ditherTables()[static_cast<std::size_t>(y % 8)];
  std::int32_t x = 0;
  for (; x + 8 <= width; x += 8, in += 24) {
    for (std::size_t k = 0; k < 8; ++k) out[x + static_cast<std::int32_t>(k)] = reducePixel(in + 3 * k, row[k]);
  }
  for (; x < width; ++x, in += 3) out[x] = reducePixel(in, row[static_cast<std::size_t>(x % 8)]);
}

std::vector<std::uint8_t> outputHeaders(const BITMAPINFOHEADER& source, std::uint32_t outStride) {
  const auto height = static_cast<std::uint32_t>(std::abs(source.biHeight));
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfSize = outStride * height + kOutputPixelOffset;
  file.bfOffBits = kOutputPixelOffset;
  BITMAPINFOHEADER info{};
  info.biSize = kInfoHeaderSize;
  info.biWidth = source.biWidth;
  // The lines keep their order, so the copy keeps the source's orientation.
  info.biHeight = source.biHeight;
  info.biPlanes = 1;
  info.biBitCount = 8;
  info.biXPelsPerMeter = source.biXPelsPerMeter;
  info.biYPelsPerMeter = source.biYPelsPerMeter;

  std::vector<std::uint8_t> headers(kOutputPixelOffset);
  std::memcpy(headers.data(), &file, sizeof file);
  std::memcpy(headers.data() + sizeof file, &info, sizeof info);
  std::uint8_t* palette = headers.data() + sizeof file + sizeof info;
  for (const std::uint32_t colour : kConversionPalette) {
    *palette++ = static_cast<std::uint8_t>(colour);
    *palette++ = static_cast<std::uint8_t>(colour >> 8);
    *palette++ = static_cast<std::uint8_t>(colour >> 16);
    *palette++ = 0;
  }
  return headers;
}

}  // namespace

int TBitmapFile::Write(DeviceContext* dc, short, const char* destination, int unused) try {
  return WriteToColor256(dc, destination, unused);
} catch (...) {
  rethrowFileErrors();
  return 0;
}

int TBitmapFile::WriteToColor256(DeviceContext*, const char* destination, int) {
  // Three bytes a pixel are read: other depths would read past their lines.
  if (!IsOpened() || destination == nullptr || m_pInfoHeader->biBitCount != 24) return 0;
  // A copy onto the page itself is refused: the open page would change under it.
  if (sameFile(m_Path, destination)) return 0;
  const std::int32_t width = GetWidth();
  const std::int32_t height = GetHeight();
  const auto inStride = static_cast<std::size_t>(BytesPerLine());
  const std::size_t outStride = GetBMPBytesPerLine(8, width);
  const std::vector<std::uint8_t> headers = outputHeaders(*m_pInfoHeader, static_cast<std::uint32_t>(outStride));

  platform::ReplacementFile copy(destination);
  if (!copy.open()) return 0;
  pelvane::ResultStream out(copy.file().descriptor());
  out.write(headers.data(), headers.size());

  platform::File source;
  if (!source.open(m_Path, platform::File::Mode::Read)) {
    showBitmapMessage(kOpenError);
    return 0;
  }
  const std::uint64_t pixelOffset = m_FileHeader.bfOffBits;
  if (source.size() < pixelOffset + static_cast<std::uint64_t>(inStride) * static_cast<std::uint64_t>(height)) {
    showBitmapMessage(kSizeError);
    return 0;
  }
  source.seek(static_cast<std::int64_t>(pixelOffset), platform::File::Seek::Begin);
  const int batch = colour256BatchLines(outStride);
  const auto padding = outStride - static_cast<std::size_t>(width);
  std::vector<std::uint8_t> in(static_cast<std::size_t>(batch) * inStride);
  for (std::int32_t y = 0; y < height;) {
    const std::int32_t count = std::min(batch, height - y);
    source.readExactly(in.data(), static_cast<std::size_t>(count) * inStride);
    std::uint8_t* lines = out.room(static_cast<std::size_t>(count) * outStride);
    for (std::int32_t k = 0; k < count; ++k, ++y) {
      std::uint8_t* line = lines + static_cast<std::size_t>(k) * outStride;
      reduceLine(&in[static_cast<std::size_t>(k) * inStride], width, y, line);
      std::memset(line + width, 0, padding);
    }
    out.advance(static_cast<std::size_t>(count) * outStride);
  }
  out.finish();
  return copy.commit() ? 1 : 0;
}
