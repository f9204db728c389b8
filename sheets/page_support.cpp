/*
 * Looks up a control's context-help entry in a page's table and splits a driver's zero-separated
 * name list into strings.
 */
#include "sheets/page_support.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>


namespace pelvane {

std::optional<HelpEntry> findHelp(std::span<const HelpEntry> table, int controlId) {
  const auto entry = std::ranges::find(table, controlId, &HelpEntry::controlId);
  if (entry == table.end()) return std::nullopt;
  return *entry;
}

std::vector<std::string> splitNameList(const char* names, std::size_t size, int count) {
  std::vector<std::string> list;
  std::size_t at = 0;
  // Stops after `count` names or once the buffer is used up; each step skips a name and its zero
  // byte, and a name without a terminator ends at `size`.
  for (int i = 0; i < count && at < size; ++i) {
    const char* start = names + at;
    const std::size_t length = strnlen(start, size - at);
    list.emplace_back(start, length);
    at += length + 1;
  }
  return list;
}

}  // namespace pelvane
