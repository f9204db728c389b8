#pragma once

// Scanning one page into a bottom-up BMP file, block by block, with the scanning
// dialog showing progress and the growing page.

#include <cstdint>

#include "engine/results.h"
#include "engine/scanner.h"
#include "pelvane/pelvane.h"

namespace pelvane {

// The chunked flag of a run: the whole page in one block with no visible dialog,
// blocks with the page picture, or blocks with the compact dialog.
enum ChunkedFlag : short { kWholePage = 0, kBlocksWithPicture = 1, kBlocksCompact = 2 };

// Fewer lines than this make a feed error even when nothing else failed.
inline constexpr int kMinimumPageLines = 20;

// Bits per pixel of a scan mode: 8, 1, 1, 24 for modes 1..4; 0 for any other mode.
int bitsPerPixelOfMode(int scanMode);

struct BlockPlan {
  std::uint32_t blockBytes = 0;  // the block buffer's size
  int linesPerBlock = 0;         // lines asked for per block; never a divisor of the height
};

// The block size rule: the whole page when not chunked; otherwise a fifteenth of the
// page capped at 2,000,000 bytes, at least 40,000, and a tenth of the page when a
// fifteenth lies between 40,000 and 500,000.
BlockPlan planBlocks(int height, int bytesPerLine, short chunked);

// Scans one page with `settings` into `fileName` through theApp().driver; the
// answer is a ScanResult, or the thumbnail size when `thumbnail` is given. On any
// failure the file is deleted.
std::int32_t ScanPageToFile(HostWindow window, const char* fileName, RGBTRIPLE* thumbnail,
                            const ScanSettings& settings, short chunked);

}  // namespace pelvane
