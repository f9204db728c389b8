#pragma once

// Writing a 100 x 100 thumbnail (blue-green-red triples, top row first) as a BMP or
// PNG file, chosen by the file's extension.

#include <filesystem>
#include <span>

#include "pelvane/pelvane.h"

namespace pelvane_scan {

inline constexpr int kThumbnailSide = 100;

// False when the file could not be written.
bool writeThumbnailBmp(const std::filesystem::path& file, std::span<const RGBTRIPLE> pixels, int width, int height);
bool writeThumbnailPng(const std::filesystem::path& file, std::span<const RGBTRIPLE> pixels, int width, int height);

// PNG for ".png" (any case), BMP otherwise.
bool writeThumbnail(const std::filesystem::path& file, std::span<const RGBTRIPLE> pixels);

}  // namespace pelvane_scan
