#pragma once

// Test pages: writing BMP files of every depth with random pixels, decoding them
// pixel by pixel (independently of the code under test), and the expected
// transforms of a decoded picture.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temporary_dir.h"

namespace pagetest {

using Bytes = std::vector<std::uint8_t>;

struct PageSpec {
  int width;
  int height;
  int bits;
  bool topDown = false;
};

// A page's pixels, top row first: palette indexes up to 8 bits, 0xRRGGBB at 24 bits.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int row, int column) const { return pixels[static_cast<std::size_t>(row) * width + column]; }
  bool operator==(const Picture&) const = default;
};

// A BMP file with random pixels and a palette of distinct random colours; the
// padding is 0. Resolutions 11811 and 7874 pixels per metre (300 and 200 dpi).
Bytes makePage(const PageSpec& spec, std::uint32_t seed);

// The same page with core (12-byte) information header and 3-byte palette entries.
Bytes makeCorePage(int width, int height, int bits, std::uint32_t seed);

Picture decode(const Bytes& file);
// Every pixel as 0xRRGGBB, through the palette below 24 bits.
Picture decodeColours(const Bytes& file);

Picture rotatedLeft(const Picture& p);   // a quarter turn counter-clockwise
Picture rotatedRight(const Picture& p);  // a quarter turn clockwise
Picture rotatedHalf(const Picture& p);
Picture mirroredVertically(const Picture& p);    // top and bottom exchanged
Picture mirroredHorizontally(const Picture& p);  // left and right exchanged

Bytes readFile(const std::filesystem::path& path);
// At most the first `size` bytes.
Bytes readFileHead(const std::filesystem::path& path, std::size_t size);
void writeFile(const std::filesystem::path& path, const Bytes& bytes);

std::int32_t field32(const Bytes& file, std::size_t at);
void setField32(Bytes& file, std::size_t at, std::uint32_t value);

// Reads a binary PPM (P6) as 0xRRGGBB pixels.
Picture readPpm(const std::filesystem::path& path);

// A fresh directory for one test, removed with the object; the system directory
// points into it so nothing reaches the real one.
class ScratchDirectory {
 public:
  // Memory-backed where the machine has that, else the temporary directory.
  ScratchDirectory();
  explicit ScratchDirectory(const std::filesystem::path& parent);
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
  // Names in the directory, hidden ones included.
  std::vector<std::string> entries() const;

 private:
  pelvane::test::TemporaryDir dir_;
};

}  // namespace pagetest
