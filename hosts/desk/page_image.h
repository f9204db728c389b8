#pragma once

// A page file read through TBitmapFile and shown as a QImage, with the facts a
// person wants to see about it.

#include <QImage>
#include <QString>
#include <filesystem>
#include <optional>

namespace desk {

struct PageImage {
  QImage image;
  int dotsPerInch = 0;  // 0 when the file does not say
  int depth = 0;        // bits per pixel
};

std::optional<PageImage> loadPage(const std::filesystem::path& file);

// "2550 × 3300 pixels, 300 dpi, 24-bit colour"
QString describePage(const PageImage& page);

inline constexpr double kInchesPerMetre = 0.0254;

// The resolution a page is laid out at when its file names none.
inline constexpr int kAssumedDotsPerInch = 72;
inline int layoutDotsPerInch(const PageImage& page) {
  return page.dotsPerInch > 0 ? page.dotsPerInch : kAssumedDotsPerInch;
}

}  // namespace desk
