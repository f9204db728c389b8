/*
 * Reads a page file with TBitmapFile and copies its pixels into a QImage of a matching format.
 * 1-bit pages become Mono, 24-bit pages become BGR888, and every other depth becomes an 8-bit
 * indexed image with the file's palette. 4-bit rows are unpacked to one byte per pixel; other rows
 * are copied as they are. `describePage` builds a one-line summary from the size, the dpi and the
 * depth.
 */
#include "page_image.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "pelvane/TBitmapFile.h"

namespace desk {

namespace {

QImage::Format formatOf(int depth) {
  switch (depth) {
    case 1: return QImage::Format_Mono;
    case 24: return QImage::Format_BGR888;
    // 4-bit and 8-bit pages both land here; toImage widens 4-bit pixels to a byte each.
    default: return QImage::Format_Indexed8;
  }
}

// The bitmap's rows top first in a QImage; 4-bit pixels are spread to a byte each.
QImage toImage(const Bitmap& bitmap, const RGBQUAD* palette, int colours) {
  const int depth = bitmap.bitsPerPixel();
  QImage image(bitmap.width(), bitmap.height(), formatOf(depth));
  if (image.isNull()) return image;
  if (depth <= 8) {
    QList<QRgb> table;
    for (int i = 0; i < colours; ++i) table.append(qRgb(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue));
    image.setColorTable(table);
  }
  // The shorter of the two row lengths is copied, so the copy stays within both rows. For 4-bit
  // pages this value is not used.
  const qsizetype rowBytes = depth == 4 ? 0 : std::min<qsizetype>(image.bytesPerLine(), bitmap.stride());
  for (int y = 0; y < bitmap.height(); ++y) {
    const std::uint8_t* source = bitmap.scanLine(y);
    uchar* row = image.scanLine(y);
    if (depth == 4) {
      // The high nibble is the left pixel: the byte 0xA3 gives pixels 10, then 3.
      for (int x = 0; x < bitmap.width(); ++x) row[x] = x % 2 ? source[x / 2] & 0x0F : source[x / 2] >> 4;
    } else {
      std::memcpy(row, source, static_cast<std::size_t>(rowBytes));
    }
  }
  return image;
}

// A gray scan is a palette of grays: it is told as gray, not as so many colours.
QString depthText(const PageImage& page) {
  switch (page.depth) {
    case 1: return QStringLiteral("black and white");
    case 24: return QStringLiteral("24-bit colour");
    default:
      if (page.image.isGrayscale()) return QStringLiteral("%1-bit gray").arg(page.depth);
      // A 4-bit palette page that is not gray reads "4-bit, 16 colours".
      return QStringLiteral("%1-bit, %2 colours").arg(page.depth).arg(1 << page.depth);
  }
}

}  // namespace

std::optional<PageImage> loadPage(const std::filesystem::path& file) {
  std::unique_ptr<TBitmapFile> bitmap(new TBitmapFile);
  if (!bitmap->Open(file.c_str())) return std::nullopt;
  const Bitmap* pixels = bitmap->CreateCBitmap(nullptr, 0);
  if (!pixels || pixels->isNull()) return std::nullopt;
  const BITMAPINFOHEADER& header = *bitmap->GetBITMAPINFOHEADER();
  PageImage page;
  page.depth = header.biBitCount;
  // The pixels per metre are turned to dpi and rounded: 11811 × 0.0254 = 299.9994, which gives
  // 300. A header value of 0 gives 0, and describePage then leaves the dpi out.
  page.dotsPerInch = static_cast<int>(std::lround(header.biXPelsPerMeter * kInchesPerMetre));
  // Palette depths take 2^depth entries, for example 256 for 8-bit. 24-bit pages take none.
  const int colours = page.depth <= 8 ? 1 << page.depth : 0;
  page.image = toImage(*pixels, bitmap->GetRGBQUAD(), colours);
  if (page.image.isNull()) return std::nullopt;
  return page;
}

QString describePage(const PageImage& page) {
  QString text = QStringLiteral("%1 × %2 pixels").arg(page.image.width()).arg(page.image.height());
  if (page.dotsPerInch > 0) text += QStringLiteral(", %1 dpi").arg(page.dotsPerInch);
  return text + QStringLiteral(", ") + depthText(page);
}

}  // namespace desk
