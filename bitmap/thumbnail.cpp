// The framed 100 x 100 thumbnail: its layout, its frame and the thumbnail of an
// area of a device context.

#include <algorithm>
#include <cstring>

#include "bitmap/misc.h"
#include "pelvane/ThumbnailFile.h"

namespace pelvane::bitmap {

// Makes the framed thumbnail of an area of a device context. fitThumbnail scales the area so
// neither side passes kThumbnailMaxSide. drawThumbnailFrame paints a white canvas with a frame and
// gray shadow sized for that picture, then copies it into the caller's image.
// DoCreateThumbNailFromDC then fills the inside with averaged source pixels. Frame and pixels both
// take their left margin from thumbnailLeft, so the two must agree.
PictureSize fitThumbnail(int width, int height) {
  if (width <= kThumbnailMaxSide && height <= kThumbnailMaxSide) return {width, height};
  // The shorter side is scaled by kThumbnailMaxSide over the longer side in 64 bits, rounded down
  // and kept at least 1: a 400 x 100 area gets the full width and a quarter of it as height.
  const auto scaled = [](int side, int longer) {
    return std::max(1, static_cast<int>(static_cast<std::int64_t>(side) * kThumbnailMaxSide / longer));
  };
  if (height < width) return {kThumbnailMaxSide, scaled(height, width)};
  return {scaled(width, height), kThumbnailMaxSide};
}

bool drawThumbnailFrame(PictureSize size, COLORREF frameColour, RGBTRIPLE* image) {
  Bitmap canvas;
  if (!canvas.createRgb(kThumbnailSide, kThumbnailSide)) return false;
  DeviceContext dc(&canvas);
  dc.fillSolidRect(0, 0, kThumbnailSide, kThumbnailSide, kWhite);

  const int left = thumbnailLeft(size.width);
  // The frame lies 5 pixels left of the picture and 4 right of it, and its bottom is 9 below the
  // picture's height.
  const int right = left + size.width + 4;
  const int bottom = size.height + 9;
  dc.selectPen(frameColour);
  dc.moveTo(left - 5, 0);
  dc.lineTo(right, 0);
  dc.lineTo(right, bottom);
  dc.lineTo(left - 5, bottom);
  dc.lineTo(left - 5, 0);
  dc.selectPen(kShadowGray);
  dc.moveTo(left - 4, bottom + 1);
  dc.lineTo(right + 1, bottom + 1);
  dc.lineTo(right + 1, 0);
  dc.moveTo(left - 3, bottom + 2);
  dc.lineTo(right + 2, bottom + 2);
  dc.lineTo(right + 2, 1);

  // The canvas is top-down with 300-byte lines: exactly a ThumbnailImage.
  static_assert(kThumbnailSide * sizeof(RGBTRIPLE) % 4 == 0);
  std::memcpy(image, canvas.bits(), canvas.byteCount());
  return true;
}

}  // namespace pelvane::bitmap

using namespace pelvane::bitmap;

// Returns 0 for a null pointer, an empty area or no canvas; otherwise height << 16 | width, so an
// 80 x 60 picture gives 60 << 16 | 80.
int DoCreateThumbNailFromDC(DeviceContext* source, int left, int top, int right, int bottom, RGBTRIPLE* image,
                            int /*unused*/) {
  const int areaWidth = right - left;
  const int areaHeight = bottom - top;
  if (!source || !image || areaWidth < 1 || areaHeight < 1) return 0;
  const PictureSize picture = fitThumbnail(areaWidth, areaHeight);
  if (!drawThumbnailFrame(picture, kScreenFrameColour, image)) return 0;

  const int margin = thumbnailLeft(picture.width);
  BoxStepper rowSteps(areaHeight, picture.height);
  BoxStepper columnSteps(areaWidth, picture.width);
  for (int r = 0; r < picture.height; ++r) {
    const int rows = rowSteps.next();
    const int y0 = top + boxStart(r, areaHeight, picture.height);
    for (int c = 0; c < picture.width; ++c) {
      const int columns = columnSteps.next();
      const int x0 = left + boxStart(c, areaWidth, picture.width);
      std::int64_t red = 0;
      std::int64_t green = 0;
      std::int64_t blue = 0;
      for (int y = y0; y < y0 + rows; ++y) {
        for (int x = x0; x < x0 + columns; ++x) {
          const COLORREF colour = source->getPixel(x, y);
          red += redOf(colour);
          green += greenOf(colour);
          blue += blueOf(colour);
        }
      }
      const std::int64_t count = std::int64_t{rows} * columns;
      // The picture sits kThumbnailTop rows down and thumbnailLeft columns in; RGBTRIPLE takes
      // blue first.
      image[(kThumbnailTop + r) * kThumbnailSide + margin + c] =
          RGBTRIPLE{static_cast<std::uint8_t>(blue / count), static_cast<std::uint8_t>(green / count),
                    static_cast<std::uint8_t>(red / count)};
    }
  }
  return picture.height << 16 | picture.width;
}
