#pragma once

// How many lines a scan run reads per driver call: the driver contract's block rule
// (q480x::planBlocks) for the run's chunked flag.

#include "q480x/q480x.h"

namespace pelvane {

// The chunked flag of a run: the whole page in one block with no visible dialog,
// blocks with the page picture, or blocks with the compact dialog.
enum ChunkedFlag : short { kWholePage = 0, kBlocksWithPicture = 1, kBlocksCompact = 2 };

using BlockPlan = q480x::BlockPlan;

constexpr BlockPlan planBlocks(int height, int bytesPerLine, short chunked) {
  return q480x::planBlocks(height, bytesPerLine, chunked == kWholePage);
}

}  // namespace pelvane
