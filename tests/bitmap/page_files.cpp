/*
 * Builds BMP test pages with random pixels in the 40-byte-header layout through bmpHead, and
 * repacks them into the 12-byte core layout. It also decodes either layout back into a Picture of
 * palette indexes or colours. It derives expected rotations and mirrors by mapping each output
 * cell to a source cell, and reads and writes whole files and binary PPMs. ScratchDirectory gives
 * each test its own directory and points PELVANE_SYSTEM_DIR at a subdirectory of it.
 */
#include "page_files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>

#include <unistd.h>

#include "bitmap/bmp_writer.h"

namespace pagetest {

namespace {

// Little-endian; only the low 16 bits of v are stored.
void put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Rows are padded to a multiple of 4 bytes: width 5 at 24 bits is 15 bytes, giving (120+31)/32*4 =
// 16; width 5 at 1 bit gives 4.
std::size_t strideOf(int bits, int width) { return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4; }

// Draws 24-bit colours until `count` distinct ones exist; a count of 0 (24-bit pages) returns an
// empty palette.
std::vector<std::uint32_t> distinctColours(int count, std::mt19937& random) {
  std::set<std::uint32_t> seen;
  std::vector<std::uint32_t> colours;
  while (static_cast<int>(colours.size()) < count) {
    const std::uint32_t c = random() & 0xFFFFFF;
    if (seen.insert(c).second) colours.push_back(c);
  }
  return colours;
}

// Writes pixel `value` at column `x` of a stored line.
void setPixel(std::uint8_t* line, int x, int bits, std::uint32_t value) {
  switch (bits) {
    case 24:
      line[3 * x] = static_cast<std::uint8_t>(value);
      line[3 * x + 1] = static_cast<std::uint8_t>(value >> 8);
      line[3 * x + 2] = static_cast<std::uint8_t>(value >> 16);
      return;
    case 8:
      line[x] = static_cast<std::uint8_t>(value);
      return;
    // Packed depths put the leftmost pixel in the high bits. At 4 bits, x=3 gives perByte 2, shift
    // 0: the low nibble of byte 1. The mask clears only that pixel's bits, so neighbours in the
    // byte survive.
    default: {
      const int perByte = 8 / bits;
      const int shift = 8 - bits * (x % perByte + 1);
      const auto mask = static_cast<std::uint8_t>(((1 << bits) - 1) << shift);
      line[x / perByte] = static_cast<std::uint8_t>((line[x / perByte] & ~mask) | (value << shift & mask));
    }
  }
}

// Reverses setPixel's packing, so a page written with one reads back with the other.
std::uint32_t getPixel(const std::uint8_t* line, int x, int bits) {
  switch (bits) {
    case 24:
      return static_cast<std::uint32_t>(line[3 * x] | line[3 * x + 1] << 8 | line[3 * x + 2] << 16);
    case 8:
      return line[x];
    default: {
      const int perByte = 8 / bits;
      const int shift = 8 - bits * (x % perByte + 1);
      return static_cast<std::uint32_t>(line[x / perByte] >> shift & ((1 << bits) - 1));
    }
  }
}

// sourceOf maps an output (row, column) to the source cell it copies. Output sizes are passed
// separately so quarter turns can swap width and height.
Picture transformed(const Picture& p, int width, int height, auto sourceOf) {
  Picture out{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const auto [sr, sc] = sourceOf(r, c);
      out.pixels[static_cast<std::size_t>(r) * width + c] = p.at(sr, sc);
    }
  }
  return out;
}

// Header fields common to both header kinds; topDown stays false for core headers because the
// struct is value-initialised.
struct Layout {
  int width;
  int height;  // positive
  bool topDown;
  int bits;
  std::size_t offset;
  std::size_t paletteAt;
  int paletteEntrySize;
};

// The info-header size at offset 14 picks the layout: 12 means core, with 16-bit width, height and
// bits. Otherwise width is 32-bit at 18 and height is signed at 22, a negative height meaning rows
// are stored top first. The palette starts right after the info header.
Layout layoutOf(const Bytes& file) {
  const auto infoSize = static_cast<std::uint32_t>(field32(file, 14));
  Layout l{};
  l.offset = static_cast<std::uint32_t>(field32(file, 10));
  l.paletteAt = 14 + infoSize;
  if (infoSize == 12) {
    l.width = file[18] | file[19] << 8;
    l.height = file[20] | file[21] << 8;
    l.bits = file[24] | file[25] << 8;
    l.paletteEntrySize = 3;
  } else {
    l.width = field32(file, 18);
    const std::int32_t h = field32(file, 22);
    l.topDown = h < 0;
    l.height = h < 0 ? -h : h;
    l.bits = file[28] | file[29] << 8;
    l.paletteEntrySize = 4;
  }
  return l;
}

}  // namespace

// Reinterpreted as signed so a negative stored height reads back negative.
std::int32_t field32(const Bytes& file, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(file[at]) | static_cast<std::uint32_t>(file[at + 1]) << 8 |
                                   static_cast<std::uint32_t>(file[at + 2]) << 16 |
                                   static_cast<std::uint32_t>(file[at + 3]) << 24);
}

void setField32(Bytes& file, std::size_t at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) file[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value >> (8 * k));
}

// Offset is 14 file-header bytes plus 40 info-header bytes plus 4 per palette entry: at 4 bits, 16
// entries give 118. The resize zero-fills the pixel area, so row padding stays 0.
Bytes makePage(const PageSpec& spec, std::uint32_t seed) {
  std::mt19937 random(seed);
  const int entries = spec.bits == 24 ? 0 : 1 << spec.bits;
  const std::size_t offset = 54 + 4 * static_cast<std::size_t>(entries);
  const std::size_t stride = strideOf(spec.bits, spec.width);
  const std::vector<std::uint32_t> palette = distinctColours(entries, random);
  // 300 dots per inch across, 200 down: a reader that mixes the two up shows.
  Bytes file = pelvane::bitmap::bmpHead({spec.width, spec.height, spec.bits, spec.topDown, 11811, 7874}, palette);
  file.resize(offset + stride * static_cast<std::size_t>(spec.height), 0);
  // Keeps random indexes inside the palette: 4 bits gives mask 15.
  const std::uint32_t mask = spec.bits == 24 ? 0xFFFFFF : static_cast<std::uint32_t>(entries - 1);
  for (int y = 0; y < spec.height; ++y) {
    std::uint8_t* line = &file[offset + stride * static_cast<std::size_t>(y)];
    for (int x = 0; x < spec.width; ++x) setPixel(line, x, spec.bits, random() & mask);
  }
  return file;
}

// Reuses the normal page from the same seed, so both pages hold identical pixels. Row bytes are
// copied unchanged because the stride depends only on width and bits. Each palette entry loses its
// fourth byte. Offset is 14+12 plus 3 per entry: 8 bits gives 794. The height is written positive,
// so rows stay bottom first.
Bytes makeCorePage(int width, int height, int bits, std::uint32_t seed) {
  const Bytes normal = makePage({width, height, bits}, seed);
  const int entries = bits == 24 ? 0 : 1 << bits;
  const std::size_t offset = 26 + 3 * static_cast<std::size_t>(entries);
  const std::size_t pixels = normal.size() - static_cast<std::uint32_t>(field32(normal, 10));
  Bytes file(offset + pixels, 0);
  file[0] = 'B';
  file[1] = 'M';
  put32(file, 2, static_cast<std::uint32_t>(file.size()));
  put32(file, 10, static_cast<std::uint32_t>(offset));
  put32(file, 14, 12);
  put16(file, 18, static_cast<std::uint32_t>(width));
  put16(file, 20, static_cast<std::uint32_t>(height));
  put16(file, 22, 1);
  put16(file, 24, static_cast<std::uint32_t>(bits));
  for (int i = 0; i < entries; ++i) {
    std::copy_n(&normal[54 + 4 * static_cast<std::size_t>(i)], 3, &file[26 + 3 * static_cast<std::size_t>(i)]);
  }
  std::copy(normal.end() - static_cast<std::ptrdiff_t>(pixels), normal.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
  return file;
}

// Row 0 of the Picture is the top. Bottom-up files keep it in stored line height-1. file.at throws
// std::out_of_range when a line would start past the end.
Picture decode(const Bytes& file) {
  const Layout l = layoutOf(file);
  const std::size_t stride = strideOf(l.bits, l.width);
  Picture p{l.width, l.height, std::vector<std::uint32_t>(static_cast<std::size_t>(l.width) * l.height)};
  for (int row = 0; row < l.height; ++row) {
    const int stored = l.topDown ? row : l.height - 1 - row;
    const std::uint8_t* line = &file.at(l.offset + stride * static_cast<std::size_t>(stored));
    for (int x = 0; x < l.width; ++x) p.pixels[static_cast<std::size_t>(row) * l.width + x] = getPixel(line, x, l.bits);
  }
  return p;
}

// Each index is scaled by the entry size, 3 or 4. The entry's bytes are blue, green and red,
// assembled so red lands in the high byte.
Picture decodeColours(const Bytes& file) {
  const Layout l = layoutOf(file);
  Picture p = decode(file);
  if (l.bits == 24) return p;
  for (auto& v : p.pixels) {
    const std::size_t at = l.paletteAt + static_cast<std::size_t>(l.paletteEntrySize) * v;
    v = static_cast<std::uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16);
  }
  return p;
}

// The output is height wide and width high. For a source 2 wide and 3 high, output (0,0) takes
// source (0,1), the top-right pixel.
Picture rotatedLeft(const Picture& p) {
  return transformed(p, p.height, p.width, [&](int r, int c) { return std::pair{c, p.width - 1 - r}; });
}

// Output (0,0) takes source (height-1, 0), the bottom-left pixel.
Picture rotatedRight(const Picture& p) {
  return transformed(p, p.height, p.width, [&](int r, int c) { return std::pair{p.height - 1 - c, r}; });
}

Picture rotatedHalf(const Picture& p) {
  return transformed(p, p.width, p.height,
                     [&](int r, int c) { return std::pair{p.height - 1 - r, p.width - 1 - c}; });
}

Picture mirroredVertically(const Picture& p) {
  return transformed(p, p.width, p.height, [&](int r, int c) { return std::pair{p.height - 1 - r, c}; });
}

Picture mirroredHorizontally(const Picture& p) {
  return transformed(p, p.width, p.height, [&](int r, int c) { return std::pair{r, p.width - 1 - c}; });
}

// Throws only when the file cannot be opened; otherwise returns every byte.
Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Never throws: a missing file leaves gcount at 0, giving an empty result.
Bytes readFileHead(const std::filesystem::path& path, std::size_t size) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// The stream state is checked after writing, so a failed open is reported here too.
void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Header comments are not skipped. A single get() consumes the one whitespace byte after the
// maximum.
Picture readPpm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0;
  int height = 0;
  int maximum = 0;
  in >> magic >> width >> height >> maximum;
  in.get();
  // The header is checked before any pixel is read; a magic other than P6 or a maximum other than
  // 255 throws at once.
  if (magic != "P6" || maximum != 255) throw std::runtime_error("not an 8-bit PPM: " + path.string());
  Picture p{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  for (auto& v : p.pixels) {
    const int r = in.get();
    const int g = in.get();
    const int b = in.get();
    v = static_cast<std::uint32_t>(r << 16 | g << 8 | b);
  }
  // A short file makes get() fail, which sets the stream state tested here.
  if (!in) throw std::runtime_error("short PPM: " + path.string());
  return p;
}

// Memory-backed when the machine has it: every transform ends with a flush to disk.
std::filesystem::path scratchRoot() {
  // The error_code overload makes a missing /dev/shm yield false instead of throwing.
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

ScratchDirectory::ScratchDirectory() : ScratchDirectory(scratchRoot()) {}

// setenv overwrites any existing value, so code under test finds the system directory inside this
// scratch directory.
ScratchDirectory::ScratchDirectory(const std::filesystem::path& parent) : dir_("pelvane-transform", parent) {
  std::filesystem::create_directory(dir_ / "system");
  ::setenv("PELVANE_SYSTEM_DIR", (dir_ / "system").c_str(), 1);
}

// The "system" subdirectory is left out. Names are sorted so comparisons do not depend on
// directory order.
std::vector<std::string> ScratchDirectory::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    if (entry.path().filename() != "system") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pagetest
