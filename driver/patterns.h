#pragma once

// The scanner's three built-in halftone patterns: names and threshold matrices.
// The halftoning itself happens in the scanner; these serve previews.

#include <array>
#include <cstdint>

#include "q480x/q480x.h"

namespace q480x::driver {

inline constexpr int kPatternCount = 3;

// The pattern resource: pattern 1 (8 × 8) at 0, pattern 2 (8 × 8) at 64, and
// sixteen rows of eight holding the 4 × 4 pattern 3 twice per row from 128.
extern const std::array<std::uint8_t, 256> kPatternResource;

// Rows of the resource are eight bytes apart for every pattern.
inline constexpr int kPatternRowPitch = 8;

struct PatternShape {
  int size;    // width and height
  int offset;  // of the first row in the resource
};

// Pattern `number` 1..3; false for any other number.
bool patternShape(int number, PatternShape& shape);

// Copies the size × size matrix of a pattern, row by row.
void copyPatternMatrix(const PatternShape& shape, std::uint8_t* matrix);

}  // namespace q480x::driver
