#pragma once

// Writing a document's pages out: one PDF file whose pages have the size the
// pages were scanned at, or numbered PNG files.

#include <QString>
#include <filesystem>
#include <vector>

namespace desk {

// False with `error` set when a page cannot be read or the file cannot be written.
bool exportPdf(const std::vector<std::filesystem::path>& pages, const QString& file, QString& error);

// Writes <folder>/<stem>-001.png and on; false with `error` set on the first failure.
bool exportPngs(const std::vector<std::filesystem::path>& pages, const QString& folder, const QString& stem,
                QString& error);

// The name of the PNG file of page `index` (from 0).
QString pngName(const QString& stem, int index);

}  // namespace desk
