#pragma once

// Scanning one page into a bottom-up BMP file, block by block, with the scanning
// dialog showing progress and the growing page.

#include <cstdint>

#include "engine/block_plan.h"
#include "engine/results.h"
#include "engine/scanner.h"
#include "engine/windows_api.h"
#include "pelvane/pelvane.h"

namespace pelvane {

// Fewer lines than this make a feed error even when nothing else failed.
inline constexpr int kMinimumPageLines = 20;

// Bits per pixel of a scan mode: 8, 1, 1, 24 for modes 1..4; 0 for any other mode.
int bitsPerPixelOfMode(int scanMode);

// Scans one page with `settings` into `fileName` through theApp().driver; the
// answer is a ScanResult, or the thumbnail size when `thumbnail` is given. The
// page is written beside its name and takes its place only when whole and on the
// disk: a failure, a kill, a full disk or a size limit leaves an older file of
// that name as it was.
PELVANE_WINDOWS_API std::int32_t ScanPageToFile(HostWindow window, const char* fileName, RGBTRIPLE* thumbnail,
                                                 const ScanSettings& settings, short chunked);

}  // namespace pelvane
