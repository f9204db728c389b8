// The framed thumbnails of pages of every depth, pinned byte for byte: how the
// pixels are read and summed may change, the pictures may not. Each case is a
// page of busy pseudo-random pixels whose boxes come out uneven (some a line or
// a column more than others); the digest covers the whole 100 x 100 record.

#include <cstdint>

#include "bitmap_fixture.h"
#include "pelvane/TBitmapFile.h"

namespace bitmap_test {
namespace {

using ThumbnailPinTest = BitmapTest;

struct PinnedPage {
  const char* name;
  int bits;
  std::int32_t width;
  std::int32_t height;  // negative: top-down
  bool grayPalette;     // 8 bits: the usual ramp; otherwise a palette of colours
  std::int32_t size;    // the thumbnail's height << 16 | width
  std::uint64_t digest;
};

// Fixed pseudo-random bytes (xorshift), the same on every machine.
Bytes busyBytes(std::size_t count, std::uint32_t seed) {
  Bytes bytes(count);
  std::uint32_t state = seed;
  for (auto& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state >> 7);
  }
  return bytes;
}

std::vector<RGBQUAD> colourPalette(int entries) {
  const Bytes bytes = busyBytes(static_cast<std::size_t>(entries) * 3, 99);
  std::vector<RGBQUAD> palette;
  for (int i = 0; i < entries; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * 3;
    palette.push_back(RGBQUAD{bytes[at], bytes[at + 1], bytes[at + 2], 0});
  }
  return palette;
}

std::uint64_t fnv1a(const void* data, std::size_t size) {
  std::uint64_t hash = 14695981039346656037ULL;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ULL;
  return hash;
}

// Digests taken from the thumbnails as the pixels were first box-averaged.
constexpr PinnedPage kPinned[] = {
    {"letter 24-bit", 24, 2550, 3300, false, 88 << 16 | 68, 0x2bb677e8a9f5c2bc},
    {"24-bit top-down, odd width", 24, 1001, -777, false, 68 << 16 | 88, 0xf1f1c80332b87bed},
    {"24-bit, boxes of 341 lines", 24, 61, 30000, false, 88 << 16 | 1, 0xc051dd72419fa06d},
    {"letter 1-bit", 1, 2550, 3300, false, 88 << 16 | 68, 0xb9d3e77233669d4b},
    {"1-bit top-down", 1, 333, -1201, false, 88 << 16 | 24, 0xc644df42923e981a},
    {"4-bit", 4, 301, 97, false, 28 << 16 | 88, 0x320ba5905f0919d3},
    {"8-bit gray", 8, 777, 1001, true, 88 << 16 | 68, 0x585ca6b368383674},
    {"8-bit colour, top-down", 8, 1203, -389, false, 28 << 16 | 88, 0x8f1c4754b8da755d},
    {"24-bit smaller than the picture", 24, 87, 45, false, 45 << 16 | 87, 0xfef9c303c998f199},
};

TEST_F(ThumbnailPinTest, ThumbnailsOfEveryDepthStayByteForByte) {
  std::uint32_t seed = 1;
  for (const PinnedPage& page : kPinned) {
    SCOPED_TRACE(page.name);
    BmpSpec spec = bmpSpec(page.bits, page.width, page.height);
    const std::size_t lines = static_cast<std::size_t>(std::abs(page.height));
    spec.pixels = busyBytes(strideOf(page.bits, page.width) * lines, seed++);
    if (page.bits <= 8 && !page.grayPalette) spec.palette = colourPalette(1 << page.bits);
    writeBytes(path("page.bmp"), makeBmp(spec));

    // GetThumbNail reads the file for the thumbnail alone; CopyBmpFile (with no
    // thumbnail file to look in) computes it from the pixels it loaded.
    TBitmapFile bmp;
    ASSERT_EQ(bmp.Open(file("page.bmp").c_str()), 1);
    std::vector<RGBTRIPLE> read(10000);
    std::vector<RGBTRIPLE> copied(10000);
    EXPECT_EQ(bmp.GetThumbNail(nullptr, read.data(), 0, 0, nullptr), page.size);
    EXPECT_EQ(bmp.CopyBmpFile(nullptr, copied.data(), 0, 0, file("copy.bmp").c_str(), nullptr), page.size);
    const std::size_t bytes = read.size() * sizeof(RGBTRIPLE);
    EXPECT_EQ(fnv1a(read.data(), bytes), page.digest) << std::hex << "0x" << fnv1a(read.data(), bytes);
    EXPECT_EQ(fnv1a(copied.data(), bytes), page.digest) << std::hex << "0x" << fnv1a(copied.data(), bytes);
  }
}

}  // namespace
}  // namespace bitmap_test
