/*
 * Case-blind comparison of ASCII letters: only A to Z are folded, and every other byte compares as
 * it is.
 */
#pragma once

// Comparing names as Windows does: ASCII letters without regard to case.

#include <algorithm>
#include <string_view>

namespace platform {

constexpr char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// A prefix sorts first, so "ab" comes before "ABC".
constexpr bool lessIgnoringCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return lowerAscii(x) < lowerAscii(y); });
}

}  // namespace platform
