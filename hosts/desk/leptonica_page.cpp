/*
 * Converts a PageImage's QImage into a Leptonica PIX along one of four paths chosen by depth and
 * palette, then sets the page's layout resolution on it. The 1-bit, gray and palette paths copy
 * scan lines straight into the PIX's words and byte-swap them; the colour path builds each pixel.
 * PixPtr and BoxPtr own the results through deleters that call pixDestroy and boxDestroy.
 */
#include "leptonica_page.h"

#include <leptonica/allheaders.h>

#include <cstring>

namespace desk {

namespace {

constexpr int kGrayLevels = 256;

// Only a 256-entry table whose entry i is gray level i counts, so the pixel bytes already are gray
// levels and need no map.
bool isGrayRamp(const QList<QRgb>& table) {
  if (table.size() != kGrayLevels) return false;
  for (int i = 0; i < kGrayLevels; ++i)
    if (table[i] != qRgb(i, i, i)) return false;
  return true;
}

bool isBlack(QRgb colour) { return qRed(colour) == 0 && qGreen(colour) == 0 && qBlue(colour) == 0; }
bool isWhite(QRgb colour) { return qRed(colour) == 255 && qGreen(colour) == 255 && qBlue(colour) == 255; }

// Rows of bytes copied as they are; Leptonica keeps them in 32-bit words, most
// significant pixel first, which the byte swap sets right on little-endian machines.
PixPtr copyRows(const QImage& image, int depth) {
  PixPtr pix(pixCreate(image.width(), image.height(), depth));
  if (!pix) return nullptr;
  // Row bytes are rounded up from bits: width 10 at depth 1 gives (10+7)/8 = 2; the 64-bit product
  // keeps wide rows from overflowing int.
  const auto bytes = static_cast<std::size_t>((static_cast<std::int64_t>(image.width()) * depth + 7) / 8);
  l_uint32* data = pixGetData(pix.get());
  const l_int32 words = pixGetWpl(pix.get());
  // Each row starts at y times the PIX's words per line, as the PIX pads its rows to whole 32-bit
  // words, unlike QImage's own row length.
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(data + static_cast<std::int64_t>(y) * words, image.constScanLine(y), bytes);
  pixEndianByteSwap(pix.get());
  return pix;
}

PixPtr blackAndWhite(const QImage& image) {
  // The index bits are copied as they are; only the first palette entry is checked before
  // inverting, since isBlackAndWhite has made sure the two entries are black and white.
  PixPtr pix = copyRows(image, 1);
  // Leptonica's 1 is black; a page whose palette starts with black has it as 0.
  if (pix && isBlack(image.color(0))) pixInvert(pix.get(), pix.get());
  return pix;
}

PixPtr withColourMap(const QImage& image) {
  // An 8-bit palette image is used as it is; other depths are widened to 8 bits so copyRows takes
  // one byte per pixel.
  const QImage bytes = image.depth() == 8 ? image : image.convertToFormat(QImage::Format_Indexed8);
  PixPtr pix = copyRows(bytes, 8);
  if (!pix) return nullptr;
  // Colours are added in table order, so index i in the pixels keeps colour i.
  PIXCMAP* map = pixcmapCreate(8);
  for (QRgb colour : bytes.colorTable()) pixcmapAddColor(map, qRed(colour), qGreen(colour), qBlue(colour));
  pixSetColormap(pix.get(), map);
  return pix;
}

PixPtr colour(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  PixPtr pix(pixCreate(rgb.width(), rgb.height(), 32));
  if (!pix) return nullptr;
  l_uint32* data = pixGetData(pix.get());
  const l_int32 words = pixGetWpl(pix.get());
  for (int y = 0; y < rgb.height(); ++y) {
    const uchar* source = rgb.constScanLine(y);
    l_uint32* line = data + static_cast<std::int64_t>(y) * words;
    // composeRGBPixel packs r, g and b into Leptonica's 32-bit pixel, so this path needs no byte
    // swap.
    for (int x = 0; x < rgb.width(); ++x, source += 3) composeRGBPixel(source[0], source[1], source[2], line + x);
  }
  return pix;
}

}  // namespace

void PixDeleter::operator()(Pix* pix) const { pixDestroy(&pix); }
void BoxDeleter::operator()(Box* box) const { boxDestroy(&box); }

BoxPtr boxOf(const QRect& area) { return BoxPtr(boxCreate(area.x(), area.y(), area.width(), area.height())); }

bool isBlackAndWhite(const QImage& image) {
  if (image.depth() != 1 || image.colorCount() != 2) return false;
  const QRgb first = image.color(0);
  const QRgb second = image.color(1);
  return (isBlack(first) && isWhite(second)) || (isWhite(first) && isBlack(second));
}

PixPtr pixOfPage(const PageImage& page) {
  const QImage& image = page.image;
  PixPtr pix;
  if (isBlackAndWhite(image)) {
    pix = blackAndWhite(image);
  } else if (image.format() == QImage::Format_Indexed8 && isGrayRamp(image.colorTable())) {
    pix = copyRows(image, 8);
  } else if (image.colorCount() > 0) {
    // Any other image with a palette; an image without one goes the colour path.
    pix = withColourMap(image);
  } else {
    pix = colour(image);
  }
  // Both axes get the same dots per inch from layoutDotsPerInch.
  if (pix) pixSetResolution(pix.get(), layoutDotsPerInch(page), layoutDotsPerInch(page));
  return pix;
}

}  // namespace desk
