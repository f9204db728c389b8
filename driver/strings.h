#pragma once

// The module's own string table, by number.

#include <string_view>

namespace q480x::driver {

enum StringId : int {
  kPattern8x8Diagonal = 250,
  kPattern8x8Speckle = 251,
  kPattern4x4Diagonal = 252,
  kModelQ480XA = 261,
  kModelQ480 = 262,
  kInterfaceEcp = 270,
  kInterfaceSpp = 271,
  kInterfaceLpt = 272,
  kPaperCopy = 273,
  kPaperGlassy = 274,
};

// The text of string `id`, empty when the table has none.
std::string_view loadString(int id);

// Copies string `id` into `out` the way a resource string is loaded: at most
// `limit` - 1 characters and a terminating zero.
void loadString(int id, char* out, int limit);

}  // namespace q480x::driver
