#pragma once

// Pages as Leptonica pictures: the desk's page image (read through TBitmapFile)
// turned into a PIX that keeps its depth, its palette and its resolution.

#include <QRect>
#include <memory>

#include "page_image.h"

struct Box;
struct Pix;

namespace desk {

struct PixDeleter {
  void operator()(Pix* pix) const;
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

struct BoxDeleter {
  void operator()(Box* box) const;
};
using BoxPtr = std::unique_ptr<Box, BoxDeleter>;

// The rectangle as Leptonica's box; null when Leptonica cannot make it.
BoxPtr boxOf(const QRect& area);

// 1-bit black-and-white pages become 1-bit pictures (1 is black), gray pages 8-bit
// gray, other palette pages 8-bit with a colour map, colour pages 32-bit RGB.
// Null when Leptonica cannot make the picture.
PixPtr pixOfPage(const PageImage& page);

// Whether a page of 1 bit per pixel is black on white (its two colours are black
// and white), as scanned black-and-white and halftone pages are.
bool isBlackAndWhite(const QImage& image);

}  // namespace desk
