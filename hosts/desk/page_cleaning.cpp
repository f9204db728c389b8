#include "page_cleaning.h"

#include <leptonica/allheaders.h>

#include <cmath>
#include <numbers>

namespace desk {

namespace {

// Below this Leptonica's score of the best angle is not told from noise (its own
// pixDeskew uses the same bound).
constexpr float kSmallestSkewConfidence = 2.0f;
// Levels below this count as dark when looking for lines and for dark edges.
constexpr int kDarkLevel = 128;
// A dark area is the outside of the sheet when it runs along at least this part of
// the edge it touches; text or a picture that reaches an edge does not.
constexpr int kEdgeRunFraction = 3;
// The dark edge's blurred rim, taken with it.
constexpr int kRimPixels = 5;
constexpr int kWhite1Bit = 0;
constexpr l_uint32 kWhiteColour = 0xFFFFFF00;
constexpr l_uint32 kWhiteGray = 255;

PixPtr darkPixels(Pix* page) {
  if (pixGetDepth(page) == 1) return PixPtr(pixClone(page));
  return PixPtr(pixConvertTo1(page, kDarkLevel));
}

// Palette and 1-bit pages keep their colours by sampling; gray and colour pages
// are turned by area mapping, which keeps lines smooth.
int rotationFor(Pix* page) {
  return pixGetDepth(page) == 1 || pixGetColormap(page) ? L_ROTATE_SAMPLING : L_ROTATE_AREA_MAP;
}

l_uint32 whiteOf(Pix* page) {
  if (pixGetColormap(page)) return kWhiteColour;  // found in, or added to, the palette
  switch (pixGetDepth(page)) {
    case 1: return kWhite1Bit;
    case 32: return kWhiteColour;
    default: return kWhiteGray;
  }
}

// The dark components that touch the page's edge and run along a good part of it.
PixPtr outsideOfSheet(Pix* dark) {
  const PixPtr touching(pixExtractBorderConnComps(dark, 8));
  if (!touching) return nullptr;
  const l_int32 width = pixGetWidth(dark), height = pixGetHeight(dark);
  PIXA* pieces = nullptr;
  BOXA* boxes = pixConnComp(touching.get(), &pieces, 8);
  PixPtr outside(pixCreate(width, height, 1));
  bool found = false;
  for (l_int32 i = 0; i < boxaGetCount(boxes); ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
    if (w * kEdgeRunFraction < width && h * kEdgeRunFraction < height) continue;
    PIX* piece = pixaGetPix(pieces, i, L_CLONE);
    pixRasterop(outside.get(), x, y, w, h, PIX_SRC | PIX_DST, piece, 0, 0);
    pixDestroy(&piece);
    found = true;
  }
  boxaDestroy(&boxes);
  pixaDestroy(&pieces);
  if (!found) return nullptr;
  return PixPtr(pixDilateBrick(nullptr, outside.get(), 2 * kRimPixels + 1, 2 * kRimPixels + 1));
}

}  // namespace

std::optional<Straightened> straighten(Pix* page, QString& error) {
  const PixPtr dark = darkPixels(page);
  l_float32 degrees = 0, confidence = 0;
  if (!dark || pixFindSkew(dark.get(), &degrees, &confidence) != 0 || confidence < kSmallestSkewConfidence) {
    error = QStringLiteral("The page's skew cannot be found: it needs lines of text or rules, turned by less "
                           "than 7 degrees.");
    return std::nullopt;
  }
  Straightened result;
  result.degrees = degrees;
  if (std::fabs(degrees) < kSmallestSkewDegrees) return result;
  const auto radians = static_cast<l_float32>(degrees * std::numbers::pi / 180.0);
  result.picture.reset(pixRotate(page, radians, rotationFor(page), L_BRING_IN_WHITE, 0, 0));
  if (!result.picture) {
    error = QStringLiteral("Leptonica could not turn the page.");
    return std::nullopt;
  }
  return result;
}

PixPtr cleanEdges(Pix* page) {
  const PixPtr dark = darkPixels(page);
  const PixPtr outside = dark ? outsideOfSheet(dark.get()) : nullptr;
  if (!outside) return nullptr;
  PixPtr cleaned(pixCopy(nullptr, page));
  if (!cleaned || pixPaintThroughMask(cleaned.get(), outside.get(), 0, 0, whiteOf(page)) != 0) return nullptr;
  return cleaned;
}

PixPtr cropTo(Pix* page, const QRect& area, QString& error) {
  const QRect inside = area.intersected(QRect(0, 0, pixGetWidth(page), pixGetHeight(page)));
  if (inside.isEmpty()) {
    error = QStringLiteral("The rectangle lies outside the page.");
    return nullptr;
  }
  BOX* box = boxCreate(inside.x(), inside.y(), inside.width(), inside.height());
  PixPtr cropped(pixClipRectangle(page, box, nullptr));
  boxDestroy(&box);
  if (!cropped) error = QStringLiteral("Leptonica could not cut the page.");
  return cropped;
}

}  // namespace desk
