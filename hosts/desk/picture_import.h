#pragma once

// Pictures other than BMP (PNG, JPEG, TIFF, and what else Leptonica reads) turned
// into BMP files the document takes in as pages, keeping their depth and
// resolution; every page of a multi-page TIFF becomes one.

#include <QString>
#include <filesystem>
#include <vector>

namespace desk {

// Whether the file is a BMP, which the document takes in as it is.
bool isBmp(const std::filesystem::path& file);

// Writes the picture's pages as BMP files into `folder` (named from `stem`) and
// answers them; none, with `error` set, when Leptonica cannot read the picture.
std::vector<std::filesystem::path> bmpPagesOf(const std::filesystem::path& picture,
                                              const std::filesystem::path& folder, const std::string& stem,
                                              QString& error);

// The file dialog's filter of everything Import takes.
QString importFilter();

}  // namespace desk
