#pragma once

// Benchmark pages (a BMP file of any depth, filled with a fixed pseudo-random
// pattern) and a silent user interface, so that only the work is measured.

#include <cstdint>
#include <filesystem>

namespace transformbench {

// Writes a bottom-up page of `bits` per pixel (1, 4, 8 or 24) at 300 dpi.
void makePage(const std::filesystem::path& path, int bits, std::int32_t width, std::int32_t height);

// Progress dialogs that show nothing and never cancel.
void installQuietUi();

}  // namespace transformbench
