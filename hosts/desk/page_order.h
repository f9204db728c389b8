#pragma once

// Orders of pages for a one-sided feeder: the backs of a stack scanned as a second
// stack (turned over, so last back first) put each behind its front, and a stack
// fed the wrong way round put right. Orders are lists of page names.

#include <string>
#include <vector>

#include "document.h"

namespace desk {

using PageOrder = std::vector<std::string>;

// Front 1, back 1, front 2, back 2, ...: `backs` as scanned, last sheet's back
// first. Backs beyond the fronts' number stay at the end in the order scanned.
PageOrder withBacksInterleaved(const PageOrder& fronts, const PageOrder& backs);

// The names of pages `first` to `first + count - 1`.
PageOrder orderOf(Document& document, int first, int count);

// Moves the pages named in `order` so they stand in that order from `first` on;
// false when a name is missing or a move fails (the pages moved so far stay).
bool arrange(Document& document, int first, const PageOrder& order);

}  // namespace desk
