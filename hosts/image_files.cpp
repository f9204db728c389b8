/*
 * Encodes a square thumbnail of RGBTRIPLE pixels as an uncompressed 24-bit BMP or as a PNG whose
 * image data is a zlib stream of stored deflate blocks. Both are built in memory as byte vectors
 * and written in one go by save. PNG chunks get a CRC-32 from a table built at compile time, and
 * the zlib stream ends with an Adler-32 of the raw bytes. writeThumbnail passes kThumbnailSide for
 * both sides, so the span must hold that many squared pixels, top row first.
 */
#include "image_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace pelvane_scan {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low `bytes` bytes of value, least significant first.
void putLittle(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putBig32(Bytes& out, std::uint32_t value) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Truncates any existing file; the flushed stream converts to false when opening or writing
// failed.
bool save(const std::filesystem::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

constexpr std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr auto kCrcTable = makeCrcTable();

// The running value starts at all ones and is inverted at the end; PNG computes it over a chunk's
// type and data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Both sums are reduced modulo 65521 after every byte, so neither overflows 32 bits; empty input
// gives 1.
std::uint32_t adler32(const Bytes& data) {
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// The length counts the data only, while the CRC starts at typeAt and so covers the four type
// bytes plus the data.
void putChunk(Bytes& png, const char (&type)[5], const Bytes& data) {
  putBig32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeAt = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  putBig32(png, crc32(png.data() + typeAt, png.size() - typeAt));
}

// A zlib stream of stored (uncompressed) deflate blocks: tiny pictures need no more.
Bytes zlibStored(const Bytes& raw) {
  constexpr std::size_t kMaxStored = 65535;
  Bytes out{0x78, 0x01};
  std::size_t at = 0;
  // A do-while, so empty input still yields one final block of length 0. Each block header is a
  // final-flag byte, then the length and its ones' complement, little-endian; a 100 x 100 picture
  // has 30,100 raw bytes and fits in one final block.
  do {
    const std::size_t size = std::min(kMaxStored, raw.size() - at);
    const bool last = at + size == raw.size();
    out.push_back(last ? 1 : 0);
    putLittle(out, static_cast<std::uint32_t>(size), 2);
    putLittle(out, static_cast<std::uint32_t>(~size & 0xFFFF), 2);
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  } while (at < raw.size());
  putBig32(out, adler32(raw));
  return out;
}

}  // namespace

bool writeThumbnailBmp(const std::filesystem::path& file, std::span<const RGBTRIPLE> pixels, int width, int height) {
  // Rows pad to a multiple of 4 bytes: width 101 gives 303 pixel bytes, rounded up to 304; width
  // 100 gives 300 and needs no padding.
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
  const std::uint32_t pixelBytes = stride * static_cast<std::uint32_t>(height);
  Bytes bmp;
  bmp.push_back('B');
  bmp.push_back('M');
  // 54 is the 14-byte file header plus the 40-byte information header; the pixels follow directly,
  // so the offset field is also 54.
  putLittle(bmp, 54 + pixelBytes, 4);
  putLittle(bmp, 0, 4);
  putLittle(bmp, 54, 4);
  putLittle(bmp, 40, 4);
  putLittle(bmp, static_cast<std::uint32_t>(width), 4);
  putLittle(bmp, static_cast<std::uint32_t>(height), 4);
  putLittle(bmp, 1, 2);
  putLittle(bmp, 24, 2);
  putLittle(bmp, 0, 4);
  putLittle(bmp, pixelBytes, 4);
  // The last 16 header bytes, resolution and colour counts, stay zero.
  putLittle(bmp, 0, 16);
  for (int y = height - 1; y >= 0; --y) {  // bottom-up
    for (int x = 0; x < width; ++x) {
      const RGBTRIPLE& p = pixels[static_cast<std::size_t>(y) * width + x];
      bmp.insert(bmp.end(), {p.rgbtBlue, p.rgbtGreen, p.rgbtRed});
    }
    // Pads each row with zeros up to the stride.
    bmp.resize(bmp.size() + stride - 3 * static_cast<std::uint32_t>(width), 0);
  }
  return save(file, bmp);
}

bool writeThumbnailPng(const std::filesystem::path& file, std::span<const RGBTRIPLE> pixels, int width, int height) {
  Bytes header;
  putBig32(header, static_cast<std::uint32_t>(width));
  putBig32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  Bytes raw;
  // Each row is one filter byte plus three bytes per pixel: 301 bytes for width 100.
  raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * width));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < width; ++x) {
      const RGBTRIPLE& p = pixels[static_cast<std::size_t>(y) * width + x];
      raw.insert(raw.end(), {p.rgbtRed, p.rgbtGreen, p.rgbtBlue});
    }
  }
  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", zlibStored(raw));
  putChunk(png, "IEND", {});
  return save(file, png);
}

bool writeThumbnail(const std::filesystem::path& file, std::span<const RGBTRIPLE> pixels) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".png" ? writeThumbnailPng(file, pixels, kThumbnailSide, kThumbnailSide)
                             : writeThumbnailBmp(file, pixels, kThumbnailSide, kThumbnailSide);
}

}  // namespace pelvane_scan
