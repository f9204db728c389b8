/*
 * Maps the driver's numeric string ids to fixed texts by a linear search of a small constant
 * table, and copies a text into a caller's zero-terminated buffer on request.
 */
#include "driver/strings.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace q480x::driver {

namespace {

constexpr std::pair<int, std::string_view> kStrings[] = {
    {kPattern8x8Diagonal, "8x8 Diagonal"},
    {kPattern8x8Speckle, "8x8 Speckle"},
    {kPattern4x4Diagonal, "4x4 Diagonal"},
    {kModelQ480XA, "Q480XA"},
    {kModelQ480, "Q480 "},
    {kInterfaceEcp, "ECP"},
    {kInterfaceSpp, "SPP"},
    {kInterfaceLpt, "LPT"},
    {kPaperCopy, "Copy Paper"},
    {kPaperGlassy, "Glassy Paper"},
};

}  // namespace

std::string_view loadString(int id) {
  for (const auto& [number, text] : kStrings)
    if (number == id) return text;
  return {};
}

void loadString(int id, char* out, int limit) {
  // A limit of zero or less writes nothing, not even the terminator.
  if (limit <= 0) return;
  const std::string_view text = loadString(id);
  // One byte is kept for the terminator: with limit 4 and kPaperCopy, "Cop" is copied and then the
  // zero; an unknown id yields an empty string.
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(limit - 1));
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

}  // namespace q480x::driver
