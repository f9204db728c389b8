/*
 * Builds the 256-byte halftone resource at compile time and gives out each pattern's shape and
 * threshold matrix. All three patterns share a row pitch of eight. kShapes records where each
 * pattern starts, patternShape looks a shape up by number, and copyPatternMatrix reads the matrix
 * out.
 */
#include "driver/patterns.h"

namespace q480x::driver {

namespace {

constexpr std::uint8_t kDiagonal4x4[4][4] = {
    {136, 213, 0, 64},
    {81, 155, 227, 10},
    {27, 99, 173, 243},
    {255, 46, 117, 195},
};

constexpr std::array<std::uint8_t, 256> makeResource() {
  constexpr std::uint8_t head[128] = {
      // 8x8 Diagonal
      114, 94, 140, 128, 185, 158, 55, 254,   //
      121, 105, 147, 133, 214, 170, 77, 28,   //
      138, 126, 182, 155, 49, 206, 112, 90,   //
      145, 131, 230, 167, 73, 21, 120, 103,   //
      178, 152, 41, 200, 109, 86, 136, 125,   //
      220, 164, 67, 15, 118, 100, 144, 130,   //
      35, 195, 108, 82, 134, 123, 174, 149,   //
      61, 0, 116, 97, 142, 129, 191, 161,     //
      // 8x8 Speckle
      138, 25, 202, 41, 148, 29, 255, 46,     //
      5, 64, 13, 96, 7, 70, 15, 106,          //
      165, 33, 115, 18, 180, 37, 126, 21,     //
      9, 78, 1, 52, 10, 86, 3, 57,            //
      148, 29, 255, 46, 138, 25, 202, 41,     //
      7, 70, 15, 106, 5, 64, 13, 96,          //
      180, 37, 126, 21, 165, 33, 115, 18,     //
      10, 86, 3, 57, 9, 78, 1, 52,            //
  };
  std::array<std::uint8_t, 256> resource{};
  for (int i = 0; i < 128; ++i) resource[i] = head[i];
  for (int row = 0; row < 16; ++row)
    for (int column = 0; column < 8; ++column) resource[128 + row * 8 + column] = kDiagonal4x4[row % 4][column % 4];
  return resource;
}

constexpr PatternShape kShapes[kPatternCount] = {{8, 0}, {8, 64}, {4, 128}};
// The first shape is the largest, so this check covers all three.
static_assert(kShapes[0].size * kShapes[0].size <= Q480X_PATTERN_MATRIX_SIZE, "the caller's matrix holds the largest");

}  // namespace

// constinit forces constant initialisation, so the bytes are already in place before any dynamic
// initialiser reads them.
constinit const std::array<std::uint8_t, 256> kPatternResource = makeResource();

bool patternShape(int number, PatternShape& shape) {
  // On false, shape is left unchanged.
  if (number < 1 || number > kPatternCount) return false;
  shape = kShapes[number - 1];
  return true;
}

// matrix must hold size × size bytes.
void copyPatternMatrix(const PatternShape& shape, std::uint8_t* matrix) {
  for (int row = 0; row < shape.size; ++row)
    for (int column = 0; column < shape.size; ++column)
      *matrix++ = kPatternResource[shape.offset + row * kPatternRowPitch + column];
}

}  // namespace q480x::driver
