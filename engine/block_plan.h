#pragma once

// How many lines a page is read in per driver call. Every reader of pages (the scan
// pipeline, the SANE backend) asks blocks of this size, so each page costs the driver
// the same number of round trips whoever reads it.

#include <algorithm>
#include <cstdint>

namespace pelvane {

// The chunked flag of a run: the whole page in one block with no visible dialog,
// blocks with the page picture, or blocks with the compact dialog.
enum ChunkedFlag : short { kWholePage = 0, kBlocksWithPicture = 1, kBlocksCompact = 2 };

struct BlockPlan {
  std::uint32_t blockBytes = 0;  // the block buffer's size
  int linesPerBlock = 0;         // lines asked for per block; never a divisor of the height
};

inline constexpr std::uint32_t kBlockCap = 2'000'000;
inline constexpr std::uint32_t kLargeBlock = 500'000;
inline constexpr std::uint32_t kSmallestBlock = 40'000;

// The block size rule: the whole page when not chunked; otherwise a fifteenth of the
// page capped at 2,000,000 bytes, at least 40,000, and a tenth of the page when a
// fifteenth lies between 40,000 and 500,000.
constexpr BlockPlan planBlocks(int height, int bytesPerLine, short chunked) {
  if (height <= 0 || bytesPerLine <= 0) return {};
  const std::uint32_t page = static_cast<std::uint32_t>(height) * static_cast<std::uint32_t>(bytesPerLine);
  BlockPlan plan;
  if (chunked == kWholePage) {
    plan.blockBytes = page;
  } else {
    const std::uint32_t fifteenth = std::min(page / 15, kBlockCap);
    if (fifteenth >= kLargeBlock)
      plan.blockBytes = fifteenth;
    else if (fifteenth < kSmallestBlock)
      plan.blockBytes = kSmallestBlock;
    else
      plan.blockBytes = page / 10;
  }
  plan.linesPerBlock = static_cast<int>(plan.blockBytes / static_cast<std::uint32_t>(bytesPerLine));
  if (plan.linesPerBlock > 0 && height % plan.linesPerBlock == 0) --plan.linesPerBlock;
  return plan;
}

}  // namespace pelvane
