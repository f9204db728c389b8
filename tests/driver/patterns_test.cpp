/*
 * Checks the halftone-pattern entry points. IO_GetHalftonePattern writes three NUL-terminated
 * names back to back into a caller's buffer. IO_GetPatternData fills a matrix and its width and
 * height for pattern numbers 1 to 3, and leaves every output untouched for any other number.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "q480x/q480x.h"

namespace {

TEST(HalftonePatterns, NamesFollowOneAnotherInACleanedBuffer) {
  std::array<char, 120> names;
  // Filling with 'x' lets the test tell bytes the call never wrote apart from the zeros it does
  // write.
  names.fill('x');
  short count = 0;
  IO_GetHalftonePattern(names.data(), &count);
  EXPECT_EQ(count, 3);
  const char* at = names.data();
  for (const std::string expected : {"8x8 Diagonal", "8x8 Speckle", "4x4 Diagonal"}) {
    EXPECT_EQ(std::string(at), expected);
    at += expected.size() + 1;
  }
  // The names take 13 + 12 + 13 = 38 bytes, so bytes 38 to 99 must be cleared while byte 100 keeps
  // its 'x': the call clears exactly the first 100 bytes.
  for (const char* rest = at; rest < names.data() + 100; ++rest) EXPECT_EQ(*rest, '\0');
  EXPECT_EQ(names[100], 'x');
}

TEST(HalftonePatterns, MatricesOfTheThreePatterns) {
  std::array<unsigned char, 64> matrix{};
  short width = 0, height = 0;
  ASSERT_EQ(IO_GetPatternData(1, matrix.data(), &width, &height), 1);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, 8);
  EXPECT_EQ(matrix[0], 114);
  EXPECT_EQ(matrix[7], 254);
  EXPECT_EQ(matrix[57], 0);
  EXPECT_EQ(matrix[63], 161);

  ASSERT_EQ(IO_GetPatternData(2, matrix.data(), &width, &height), 1);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(matrix[0], 138);
  EXPECT_EQ(matrix[6], 255);
  EXPECT_EQ(matrix[63], 52);

  // 0xEE marks the bytes past the 4 × 4 matrix, so the check on byte 16 shows only 16 bytes are
  // written.
  matrix.fill(0xEE);
  ASSERT_EQ(IO_GetPatternData(3, matrix.data(), &width, &height), 1);
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 4);
  const std::array<unsigned char, 16> diagonal = {136, 213, 0,   64,  81, 155, 227, 10,
                                                  27,  99,  173, 243, 255, 46, 117, 195};
  EXPECT_EQ(0, std::memcmp(matrix.data(), diagonal.data(), 16));
  EXPECT_EQ(matrix[16], 0xEE);
}

TEST(HalftonePatterns, NumbersOutsideOneToThreeWriteNothing) {
  // 65537 would read as 1 if cut to 16 bits, so it shows the whole int is range-checked.
  for (int pattern : {0, 4, -1, 65537, 1 << 30}) {
    std::array<unsigned char, 64> matrix;
    matrix.fill(0xAB);
    short width = 77, height = 88;
    EXPECT_EQ(IO_GetPatternData(pattern, matrix.data(), &width, &height), 0) << pattern;
    EXPECT_EQ(width, 77);
    EXPECT_EQ(height, 88);
    for (unsigned char byte : matrix) EXPECT_EQ(byte, 0xAB);
  }
}

}  // namespace
