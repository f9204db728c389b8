#include "picture_regions.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "leptonica_page.h"

namespace desk {

namespace {

// A tile is a picture when kept exactly it takes more than this many times its bytes
// as JPEG at kProbeQuality: about ten times on a drawn landscape, less than one on
// type, rules and flat fills (bench/pdf).
constexpr std::int64_t kLosslessToJpeg = 2;
constexpr l_int32 kProbeQuality = 75;
// A tile whose lossless bytes are fewer than one in this many of its pixels is flat
// (paper, a fill, a gradient PNG's predictors take away): lossless in any case.
constexpr std::int64_t kFlatPixelsPerByte = 8;

struct BoxaDeleter {
  void operator()(Boxa* boxes) const { boxaDestroy(&boxes); }
};
using BoxaPtr = std::unique_ptr<Boxa, BoxaDeleter>;

struct TileCost {
  std::int64_t lossless = 0;
  std::int64_t jpeg = 0;
};

template <typename Write>
std::optional<std::int64_t> bytesOf(Write write) {
  l_uint8* data = nullptr;
  size_t size = 0;
  const bool failed = write(&data, &size) != 0;
  lept_free(data);
  if (failed) return std::nullopt;
  return static_cast<std::int64_t>(size);
}

std::optional<TileCost> costOf(Pix* tile) {
  const auto lossless = bytesOf([&](l_uint8** data, size_t* size) { return pixWriteMemPng(data, size, tile, 0); });
  const auto jpeg =
      bytesOf([&](l_uint8** data, size_t* size) { return pixWriteMemJpeg(data, size, tile, kProbeQuality, 0); });
  if (!lossless || !jpeg) return std::nullopt;
  return TileCost{*lossless, *jpeg};
}

// Each coding's own headers and tables, as they are in a flat tile, are no part of
// what the tile's pixels cost.
std::optional<TileCost> headersOf(Pix* page) {
  const PixPtr flat(pixCreate(kPictureTile, kPictureTile, pixGetDepth(page)));
  if (!flat) return std::nullopt;
  pixSetAll(flat.get());
  return costOf(flat.get());
}

bool isPicture(const TileCost& cost, const TileCost& headers, std::int64_t pixels) {
  const std::int64_t lossless = cost.lossless - headers.lossless;
  const std::int64_t jpeg = std::max<std::int64_t>(cost.jpeg - headers.jpeg, 0);
  return lossless * kFlatPixelsPerByte > pixels && lossless > kLosslessToJpeg * jpeg;
}

// One pixel per tile, set where the tile is a picture.
PixPtr pictureTiles(Pix* page) {
  const l_int32 width = pixGetWidth(page), height = pixGetHeight(page);
  const std::optional<TileCost> headers = headersOf(page);
  PixPtr tiles(pixCreate((width + kPictureTile - 1) / kPictureTile, (height + kPictureTile - 1) / kPictureTile, 1));
  if (!headers || !tiles) return nullptr;
  for (l_int32 row = 0; row < pixGetHeight(tiles.get()); ++row)
    for (l_int32 column = 0; column < pixGetWidth(tiles.get()); ++column) {
      const BoxPtr area = boxOf(QRect(column * kPictureTile, row * kPictureTile, kPictureTile, kPictureTile));
      const PixPtr tile(pixClipRectangle(page, area.get(), nullptr));
      const std::optional<TileCost> cost = tile ? costOf(tile.get()) : std::nullopt;
      if (!cost) return nullptr;
      const std::int64_t pixels = std::int64_t{pixGetWidth(tile.get())} * pixGetHeight(tile.get());
      if (isPicture(*cost, *headers, pixels)) pixSetPixel(tiles.get(), column, row, 1);
    }
  return tiles;
}

}  // namespace

std::vector<QRect> pictureRegions(Pix* page) {
  const PixPtr tiles = pictureTiles(page);
  if (!tiles) return {};
  const BoxaPtr pictures(pixConnComp(tiles.get(), nullptr, 8));
  // A picture's rectangle may reach into another's; the two become one.
  const BoxaPtr joined(pictures ? boxaCombineOverlaps(pictures.get(), nullptr) : nullptr);
  if (!joined) return {};
  const QRect wholePage(0, 0, pixGetWidth(page), pixGetHeight(page));
  std::vector<QRect> regions;
  for (l_int32 i = 0; i < boxaGetCount(joined.get()); ++i) {
    l_int32 x = 0, y = 0, width = 0, height = 0;
    boxaGetBoxGeometry(joined.get(), i, &x, &y, &width, &height);
    regions.push_back(
        QRect(x * kPictureTile, y * kPictureTile, width * kPictureTile, height * kPictureTile).intersected(wholePage));
  }
  return regions;
}

}  // namespace desk
