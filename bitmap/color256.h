/*
 * Holds the compile-time tables that reduce a 24-bit page to 256 colours: a fixed conversion
 * palette, an 8 x 8 threshold matrix picked by pixel position, and kCubeEntries, which maps each
 * colour of a 6-level-per-channel grid to a palette index. kCubeEntries is built while compiling,
 * by looking each grid colour up in the palette and falling back to kCubeSubstitutes for the four
 * the palette lacks. The static_asserts recheck the tables on every build: the matrix against a
 * Bayer matrix generated in code, the palette for duplicates, and every grid colour for an entry.
 * An edit to any table that breaks one of these stops the build.
 */
#pragma once

// The fixed tables of the 256-colour copy of a 24-bit page (TBitmapFile::Write):
// the conversion palette, the 8 x 8 ordered-dither matrix, and the map from the
// 6 x 6 x 6 colour cube to palette entries.

#include <array>
#include <cstddef>
#include <cstdint>

namespace pelvane::bitmap {

// The conversion palette, 0xRRGGBB: 212 colours of the cube and 44 others, all distinct.
inline constexpr std::array<std::uint32_t, 256> kConversionPalette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,  //   0
    0xC0DCC0, 0xA6CAF0, 0x040404, 0x080808, 0x0C0C0C, 0x111111, 0x161616, 0x1C1C1C,  //   8
    0x222222, 0x292929, 0x555555, 0x4D4D4D, 0x424242, 0x393939, 0x818181, 0x810000,  //  16
    0x008100, 0x818100, 0x000081, 0x810081, 0x008181, 0x330000, 0x660000, 0x990000,  //  24
    0xCC0000, 0x003300, 0x333300, 0x663300, 0x993300, 0xCC3300, 0xFF3300, 0x006600,  //  32
    0x336600, 0x666600, 0x996600, 0xCC6600, 0xFF6600, 0x009900, 0x339900, 0x669900,  //  40
    0x999900, 0xCC9900, 0xFF9900, 0x00CC00, 0x33CC00, 0x66CC00, 0x99CC00, 0xCCCC00,  //  48
    0xFFCC00, 0x66FF00, 0x99FF00, 0xCCFF00, 0x000033, 0x330033, 0x660033, 0x990033,  //  56
    0xCC0033, 0xFF0033, 0x003333, 0x333333, 0x663333, 0x993333, 0xCC3333, 0xFF3333,  //  64
    0x006633, 0x336633, 0x666633, 0x996633, 0xCC6633, 0xFF6633, 0x009933, 0x339933,  //  72
    0x669933, 0x999933, 0xCC9933, 0xFF9933, 0x00CC33, 0x33CC33, 0x66CC33, 0x99CC33,  //  80
    0xCCCC33, 0xFFCC33, 0x33FF33, 0x66FF33, 0x99FF33, 0xCCFF33, 0xFFFF33, 0x000066,  //  88
    0x330066, 0x660066, 0x990066, 0xCC0066, 0xFF0066, 0x003366, 0x333366, 0x663366,  //  96
    0x993366, 0xCC3366, 0xFF3366, 0x006666, 0x336666, 0x666666, 0x996666, 0xCC6666,  // 104
    0x009966, 0x339966, 0x669966, 0x999966, 0xCC9966, 0xFF9966, 0x00CC66, 0x33CC66,  // 112
    0x99CC66, 0xCCCC66, 0xFFCC66, 0x00FF66, 0x33FF66, 0x99FF66, 0xCCFF66, 0xFF00CC,  // 120
    0xCC00FF, 0x009999, 0x993399, 0x990099, 0xCC0099, 0x000099, 0x333399, 0x660099,  // 128
    0xCC3399, 0xFF0099, 0x006699, 0x336699, 0x663399, 0x996699, 0xCC6699, 0xFF3399,  // 136
    0x339999, 0x669999, 0x999999, 0xCC9999, 0xFF9999, 0x00CC99, 0x33CC99, 0x66CC66,  // 144
    0x99CC99, 0xCCCC99, 0xFFCC99, 0x00FF99, 0x33FF99, 0x66CC99, 0x99FF99, 0xCCFF99,  // 152
    0xFFFF99, 0x0000CC, 0x330099, 0x6600CC, 0x9900CC, 0xCC00CC, 0x003399, 0x3333CC,  // 160
    0x6633CC, 0x9933CC, 0xCC33CC, 0xFF33CC, 0x0066CC, 0x3366CC, 0x666699, 0x9966CC,  // 168
    0xCC66CC, 0xFF6699, 0x0099CC, 0x3399CC, 0x6699CC, 0x9999CC, 0xCC99CC, 0xFF99CC,  // 176
    0x00CCCC, 0x33CCCC, 0x66CCCC, 0x99CCCC, 0xCCCCCC, 0xFFCCCC, 0x00FFCC, 0x33FFCC,  // 184
    0x66FF99, 0x99FFCC, 0xCCFFCC, 0xFFFFCC, 0x3300CC, 0x6600FF, 0x9900FF, 0x0033CC,  // 192
    0x3333FF, 0x6633FF, 0x9933FF, 0xCC33FF, 0xFF33FF, 0x0066FF, 0x3366FF, 0x6666CC,  // 200
    0x9966FF, 0xCC66FF, 0xFF66CC, 0x0099FF, 0x3399FF, 0x6699FF, 0x9999FF, 0xCC99FF,  // 208
    0xFF99FF, 0x00CCFF, 0x33CCFF, 0x66CCFF, 0x99CCFF, 0xCCCCFF, 0xFFCCFF, 0x33FFFF,  // 216
    0x66FFCC, 0x99FFFF, 0xCCFFFF, 0xFF6666, 0x66FF66, 0xFFFF66, 0x6666FF, 0xFF66FF,  // 224
    0x66FFFF, 0xC1C1C1, 0x5F5F5F, 0x777777, 0x868686, 0x969696, 0xCBCBCB, 0xB2B2B2,  // 232
    0xD7D7D7, 0xDDDDDD, 0xE3E3E3, 0xEAEAEA, 0xF1F1F1, 0xF8F8F8, 0xFFFBF0, 0xA0A0A4,  // 240
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,  // 248
};

// Dither thresholds by [y mod 8][x mod 8]: the recursive 8 x 8 Bayer matrix B,
// taken as B[x][y] x 51 / 64.
inline constexpr std::array<std::array<std::uint8_t, 8>, 8> kDitherMatrix = {{
    {0, 38, 9, 47, 2, 40, 11, 50},
    {25, 12, 35, 22, 27, 15, 37, 24},
    {6, 44, 3, 41, 8, 47, 5, 43},
    {31, 19, 28, 15, 34, 21, 31, 18},
    {1, 39, 11, 49, 0, 39, 10, 48},
    {27, 14, 36, 23, 26, 13, 35, 23},
    {7, 46, 4, 43, 7, 45, 3, 42},
    {33, 20, 30, 17, 32, 19, 29, 16},
}};

// The cube's steps: a channel value v lies on level v / 51, with v mod 51 left over.
inline constexpr int kCubeStep = 51;
// Levels 0 to 5 times the step of 51 span channel values 0 to 255 exactly, since 5 x 51 = 255.
inline constexpr int kCubeLevels = 6;
// 6 x 6 x 6 = 216 grid colours, indexed 0 to 215.
inline constexpr int kCubeSize = kCubeLevels * kCubeLevels * kCubeLevels;

// Reads the index as three base-6 digits with red varying fastest, so k = 43 gives levels 1, 1, 1
// and 0x333333, and k = 215 gives 0xFFFFFF; the result is 0xRRGGBB so it can be compared straight
// against kConversionPalette. Only indexes below kCubeSize give a blue level within 0 to 5.
constexpr std::uint32_t cubeColour(int cubeIndex) {
  const auto red = static_cast<std::uint32_t>(kCubeStep * (cubeIndex % kCubeLevels));
  const auto green = static_cast<std::uint32_t>(kCubeStep * (cubeIndex / kCubeLevels % kCubeLevels));
  const auto blue = static_cast<std::uint32_t>(kCubeStep * (cubeIndex / (kCubeLevels * kCubeLevels)));
  return red << 16 | green << 8 | blue;
}

// The four cube colours the palette lacks, and the pure colour each takes instead.
struct CubeSubstitute {
  // The grid colour as cubeColour returns it.
  std::uint32_t colour;
  // The palette index used in its place.
  std::uint8_t entry;
};
// Searched only after the palette search fails, so an entry here can never override a colour the
// palette does hold.
inline constexpr std::array<CubeSubstitute, 4> kCubeSubstitutes = {{
    {0x33FF00, 250},
    {0x00FF33, 250},
    {0x3300FF, 252},
    {0x0033FF, 252},
}};

namespace detail {

// Linear search of the palette, then of the substitutes; -1 means neither has the colour. Because
// the palette is distinct, the first match is the only one.
constexpr int paletteEntryOf(std::uint32_t colour) {
  for (std::size_t entry = 0; entry < kConversionPalette.size(); ++entry) {
    if (kConversionPalette[entry] == colour) return static_cast<int>(entry);
  }
  for (const CubeSubstitute& substitute : kCubeSubstitutes) {
    if (substitute.colour == colour) return substitute.entry;
  }
  return -1;
}

// Grows the matrix from 1 x 1 to 8 x 8 in three rounds: each value v of the current block is
// scaled to 4v and spread over the four quadrants as 4v, 4v + 2, 4v + 3 and 4v + 1. The first
// round turns [0] into 0 2 / 3 1. The quadrant writes land outside the block being read, so no
// value is overwritten before it is used. The final values run from 0 to 63.
constexpr std::array<std::array<int, 8>, 8> bayerMatrix() {
  std::array<std::array<int, 8>, 8> matrix{};
  for (int size = 1; size < 8; size *= 2) {
    for (int r = 0; r < size; ++r) {
      for (int c = 0; c < size; ++c) {
        const int v = 4 * matrix[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        matrix[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = v;
        matrix[static_cast<std::size_t>(r)][static_cast<std::size_t>(c + size)] = v + 2;
        matrix[static_cast<std::size_t>(r + size)][static_cast<std::size_t>(c)] = v + 3;
        matrix[static_cast<std::size_t>(r + size)][static_cast<std::size_t>(c + size)] = v + 1;
      }
    }
  }
  return matrix;
}

// Integer division keeps every threshold below one cube step: the largest, 63 x 51 / 64 = 3213 /
// 64, gives 50. The matrix is read transposed, table[y][x] against bayer[x][y].
constexpr bool ditherMatrixIsBayer() {
  constexpr auto bayer = bayerMatrix();
  for (std::size_t y = 0; y < 8; ++y) {
    for (std::size_t x = 0; x < 8; ++x) {
      if (kDitherMatrix[y][x] != bayer[x][y] * kCubeStep / 64) return false;
    }
  }
  return true;
}

// Compares every pair, 256 x 255 / 2 comparisons, all at compile time.
constexpr bool paletteIsDistinct() {
  for (std::size_t a = 0; a < kConversionPalette.size(); ++a) {
    for (std::size_t b = a + 1; b < kConversionPalette.size(); ++b) {
      if (kConversionPalette[a] == kConversionPalette[b]) return false;
    }
  }
  return true;
}

// Counts palette matches over all grid colours; since the palette is distinct, each grid colour
// adds at most one, so the total is the number of grid colours present.
constexpr int cubeColoursInPalette() {
  int found = 0;
  for (int k = 0; k < kCubeSize; ++k) {
    for (const std::uint32_t colour : kConversionPalette) found += colour == cubeColour(k) ? 1 : 0;
  }
  return found;
}

}  // namespace detail

// The palette entry of each cube colour k = 36 x blue level + 6 x green level + red level.
inline constexpr std::array<std::uint8_t, kCubeSize> kCubeEntries = [] {
  // The narrowing cast of paletteEntryOf's result is sound only because the static_assert below
  // rules out -1 for every grid colour.
  std::array<std::uint8_t, kCubeSize> entries{};
  for (int k = 0; k < kCubeSize; ++k) {
    entries[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(detail::paletteEntryOf(cubeColour(k)));
  }
  return entries;
}();

static_assert(detail::ditherMatrixIsBayer(), "the dither matrix is the scaled Bayer matrix");
static_assert(detail::paletteIsDistinct(), "the conversion palette's colours are distinct");
// With the check that follows, this pins the split: 212 grid colours come from the palette itself
// and exactly the four substituted ones from kCubeSubstitutes.
static_assert(detail::cubeColoursInPalette() == kCubeSize - static_cast<int>(kCubeSubstitutes.size()),
              "the palette holds every cube colour but the four substituted ones");
static_assert([] {
  for (int k = 0; k < kCubeSize; ++k) {
    if (detail::paletteEntryOf(cubeColour(k)) < 0) return false;
  }
  return true;
}(), "every cube colour has a palette entry");

// Output lines collected before one write: about 300,000 bytes of lines `stride` bytes long.
constexpr int colour256BatchLines(std::uint64_t stride) {
  // A stride of 3,000 gives 100 lines per batch; any stride of 300,000 or more gives one line, so
  // such a batch is never empty.
  return stride >= 300'000 ? 1 : static_cast<int>(300'000 / stride);
}

}  // namespace pelvane::bitmap
