// The preview frame's arithmetic. All divisions are integer divisions in the
// order the rules give them; their truncation is part of what the frame shows.

#include "sheets/preview_frame.h"

#include <algorithm>
#include <cstdio>

#include "resources/strings.h"
#include "pelvane/TBitmapFile.h"
#include "pelvane/pelvane.h"

namespace pelvane {

namespace {

// Row kind-1 holds the steps of RedrawKind kind, in the field order reload, updateTexts, render,
// repaint; only NewPreview (7) reloads, and None (4) does nothing.
constexpr std::array<RedrawSteps, 8> kRedrawSteps{{
    {false, true, true, true},
    {false, true, false, false},
    {false, false, true, true},
    {false, false, false, false},
    {false, true, true, true},
    {false, true, false, true},
    {true, true, true, true},
    {false, false, false, true},
}};

// readPicture raises lower resolutions to this, so coveredLength never divides by zero or by a
// tiny value.
constexpr int kLowestPictureResolution = 30;
constexpr int kGridColumns = 18;  // half inches across the bed
constexpr int kGridRows = 28;     // and down
constexpr int kGridEndGap = 2;
constexpr int kScrollStep = 50;   // hundredths of an inch per bar step at zoom 1
constexpr int kHalfInch = 50;
constexpr int kLabelRoom = 14;    // a label needs this much ruler after its position
constexpr int kCentimetreLabelEvery = 5;
constexpr int kBedWidthMicroCm = 228'600;   // 9 inches in 1/10 000 cm
constexpr int kBedLengthMicroCm = 355'600;  // 14 inches

// Black and white previews split at 128: level 127 shows black and 128 shows white.
std::uint8_t thresholdLevel(std::uint8_t v) { return v >= 128 ? 255 : 0; }

std::uint8_t invertedIf(bool invert, std::uint8_t v) { return invert ? static_cast<std::uint8_t>(255 - v) : v; }

// The 8-bit picture's own colour table and pixel rows.
void takeEightBitPixels(TBitmapFile& bitmap, PreviewPicture& picture) {
  // The file's own 256-entry colour table is taken whole, so pixel values index picture.colours
  // unchanged.
  for (int i = 0; i < 256; ++i) {
    const RGBQUAD& q = bitmap.GetRGBQUAD()[i];
    picture.colours[static_cast<std::size_t>(i)] = {q.rgbRed, q.rgbGreen, q.rgbBlue};
  }
  // File rows are padded to the BMP line length, so rows are addressed by stride while only width
  // bytes of each are copied into the packed pixels.
  const std::size_t stride = GetBMPBytesPerLine(8, picture.width);
  const std::size_t width = static_cast<std::size_t>(picture.width);
  const std::uint8_t* bits = bitmap.GetBmpbit();
  for (int row = 0; row < picture.height; ++row) {
    // A bottom-up file is read from its last row, so picture.pixels always starts with the top
    // row.
    const int fileRow = bitmap.IsUpSideDown() ? picture.height - 1 - row : row;
    std::copy_n(bits + static_cast<std::size_t>(fileRow) * stride, width,
                picture.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * width));
  }
}

bool isGray(COLORREF c) { return redOf(c) == greenOf(c) && greenOf(c) == blueOf(c); }

// Another depth (1, 4 or 24 bits) as an 8-bit picture: a gray picture keeps its
// levels in a gray table; a colour one goes into a 3-3-2 colour cube.
void takeOtherPixels(const Bitmap& bitmap, PreviewPicture& picture) {
  // The scan stops at the first pixel whose channels differ; only a wholly gray picture gets the
  // gray table.
  bool gray = true;
  for (int y = 0; gray && y < picture.height; ++y)
    for (int x = 0; gray && x < picture.width; ++x) gray = isGray(bitmap.pixel(x, y));
  // Cube entry i is read as bits rrrgggbb, each field scaled to 0..255; entry 204 (110 011 00)
  // gives red 6*255/7 = 218, green 3*255/7 = 109 and blue 0.
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    picture.colours[static_cast<std::size_t>(i)] =
        gray ? Rgb{v, v, v}
             : Rgb{static_cast<std::uint8_t>((i >> 5) * 255 / 7), static_cast<std::uint8_t>(((i >> 2) & 7) * 255 / 7),
                   static_cast<std::uint8_t>((i & 3) * 255 / 3)};
  }
  std::size_t at = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const COLORREF c = bitmap.pixel(x, y);
      // A colour pixel keeps the top three bits of red and of green and the top two of blue, so
      // (200, 100, 50) packs to 192|12|0 = 204, the entry traced above; a gray pixel is stored as
      // its own level.
      picture.pixels[at++] =
          gray ? redOf(c)
               : static_cast<std::uint8_t>((redOf(c) >> 5 << 5) | (greenOf(c) >> 5 << 2) | (blueOf(c) >> 6));
    }
  }
}

// The picture as 8-bit rows, top row first, from a file of any depth TBitmapFile reads.
std::optional<PreviewPicture> readPicture(const std::filesystem::path& file) {
  TBitmapFile bitmap;
  if (!bitmap.Open(file.c_str())) return std::nullopt;
  // Depths other than 8 are read through this Bitmap; a file that opens but yields no bitmap
  // counts as unreadable, so the next candidate is tried.
  const Bitmap* pixels = bitmap.CreateCBitmap(nullptr, 0);
  if (!pixels || pixels->isNull()) return std::nullopt;
  PreviewPicture picture;
  picture.width = bitmap.GetWidth();
  picture.height = bitmap.GetHeight();
  picture.xres = std::max<int>(bitmap.GetXrel(), kLowestPictureResolution);
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  if (pixels->bitsPerPixel() == 8)
    takeEightBitPixels(bitmap, picture);
  else
    takeOtherPixels(*pixels, picture);
  // The gray copy maps each pixel through grayLevel of its colour, so its values run 0..230
  // whatever depth was read.
  picture.grayPixels.resize(picture.pixels.size());
  std::transform(picture.pixels.begin(), picture.pixels.end(), picture.grayPixels.begin(),
                 [&](std::uint8_t v) { return grayLevel(picture.colours[v]); });
  return picture;
}

// The bed length in hundredths an image dimension covers at its resolution.
int coveredLength(int pixels, int xres) { return pixels * 100 / xres; }

}  // namespace

std::optional<RedrawSteps> redrawSteps(int kind) {
  // Kinds run 1..8 as in RedrawKind; 0, negative numbers and 9 upward give nullopt.
  if (kind < 1 || kind > static_cast<int>(kRedrawSteps.size())) return std::nullopt;
  return kRedrawSteps[static_cast<std::size_t>(kind - 1)];
}

std::optional<PreviewPicture> loadPreviewPicture(const std::vector<std::filesystem::path>& candidates) {
  // Candidates are tried in order and the first readable one wins; an empty list, or one with no
  // readable file, gives nullopt.
  for (const std::filesystem::path& file : candidates)
    if (std::optional<PreviewPicture> picture = readPicture(file)) return picture;
  return std::nullopt;
}

std::optional<ColourTable> previewColours(const ScanSettings& s, const ColourTable& pictureColours,
                                          const ToneMapper& toneMap) {
  const bool invert = s.inversion != 0;
  ColourTable colours{};
  // The gray modes ignore pictureColours: entry i becomes the tone-mapped level of i itself,
  // thresholded for black and white, then complemented when inversion is set.
  if (s.scanMode == kModeGray || s.scanMode == kModeBlackWhite || s.scanMode == kModeHalftone) {
    const ToneMap all = toneMap(s.tone[kToneAll]);
    for (std::size_t i = 0; i < colours.size(); ++i) {
      std::uint8_t v = all[i];
      if (s.scanMode == kModeBlackWhite) v = thresholdLevel(v);
      v = invertedIf(invert, v);
      colours[i] = {v, v, v};
    }
    return colours;
  }
  if (s.scanMode == kModeTrueColour) {
    // With channel set, each channel uses its own tone table; otherwise all three use the
    // all-channel table and only kToneAll matters.
    const bool perChannel = s.channel != 0;
    const ToneMap all = toneMap(s.tone[kToneAll]);
    const ToneMap red = perChannel ? toneMap(s.tone[kToneRed]) : all;
    const ToneMap green = perChannel ? toneMap(s.tone[kToneGreen]) : all;
    const ToneMap blue = perChannel ? toneMap(s.tone[kToneBlue]) : all;
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const Rgb& c = pictureColours[i];
      colours[i] = {invertedIf(invert, red[c.red]), invertedIf(invert, green[c.green]),
                    invertedIf(invert, blue[c.blue])};
    }
    return colours;
  }
  // Any other scan mode is reported as a coding error and no table is returned.
  char message[64];
  std::snprintf(message, sizeof message, "Cpvframpe::ChangePalette() %d", s.scanMode);
  showCodingError(message);
  return std::nullopt;
}

RenderRect renderRect(int w, int h, int xres, const PreviewView& v, int clientWidth, int clientHeight) {
  RenderRect r;
  // Scrolled-away hundredths become source columns: width 1275 at 150 dpi covers 850 hundredths,
  // so scrollX 100 gives 1275*100/850 = 150 columns.
  r.srcX = w * v.scrollX / coveredLength(w, xres);
  // srcH counts the rows left after those scrolled away at the top are taken off.
  r.srcH = h - h * v.scrollY / coveredLength(h, xres);
  // The shown columns turn back into hundredths, then into client pixels at the zoom; continuing
  // the example with client width 450 at zoom 1, (1275-150)*100/150 = 750, and 750*450/900 = 375
  // pixels.
  r.destW = (w - r.srcX) * 100 / xres * clientWidth * v.zoom / kBedWidth;
  r.destH = r.srcH * 100 / xres * clientHeight * v.zoom / kBedLength;
  return r;
}

std::vector<GridLine> gridLines(int cw, int ch, int destW, int destH) {
  std::vector<GridLine> lines;
  // Columns fall at k*cw/18 and stop before the right edge; with cw 450 they are at x = 25, 50,
  // ... 425.
  for (int k = 1; k * cw / kGridColumns < cw; ++k) {
    const int x = k * cw / kGridColumns;
    // A line at or left of the picture's right edge starts below the picture at destH; one past it
    // runs from the top. Lines that would start within two pixels of the bottom are dropped.
    const int start = x > destW ? 0 : destH;
    if (start < ch - kGridEndGap) lines.push_back({x, start, x, ch - kGridEndGap});
  }
  for (int k = 1; k * ch / kGridRows < ch; ++k) {
    const int y = k * ch / kGridRows;
    // Rows work the same way: over the picture a line starts at its right edge, below it from the
    // left.
    const int start = y > destH ? 0 : destW;
    if (start < cw - kGridEndGap) lines.push_back({start, y, cw - kGridEndGap, y});
  }
  return lines;
}

ScreenRect scanAreaOnScreen(const ScanSettings& s, const PreviewView& v, int cw, int ch) {
  // Each edge is shifted by the scroll, scaled by the zoom and divided by the bed size last; with
  // cw 450, left 100, no scroll and zoom 1 the left edge lands at 450*100/900 = 50.
  return {cw * (s.left - v.scrollX) * v.zoom / kBedWidth, (s.top - v.scrollY) * ch * v.zoom / kBedLength,
          cw * (s.right - v.scrollX) * v.zoom / kBedWidth, (s.bottom - v.scrollY) * ch * v.zoom / kBedLength};
}

ScrollRanges scrollRanges(int w, int h, int xres, int zoom) {
  const auto range = [&](int covered, int bed) {
    // One bar position is 50 hundredths at zoom 1, so the range is the zoomed covered length
    // beyond the bed, over 50; 850 hundredths gives 0 at zoom 1, which hides the bar, and
    // (1700-900)*0.02 = 16 at zoom 2.
    return std::max(static_cast<int>((covered * zoom - bed) * 0.02), 0);
  };
  return {range(coveredLength(w, xres), kBedWidth), range(coveredLength(h, xres), kBedLength)};
}

std::optional<ZoomedView> zoomView(const PreviewPicture* picture, const PreviewView& view, int delta) {
  // Without a picture the answer is a default ZoomedView, zoom 1 with no scrolling and zero
  // ranges, whatever the delta.
  if (!picture) return ZoomedView{};
  const int zoom = std::clamp(view.zoom + delta, 1, kMaxZoom);
  // The zoom is clamped to 1..kMaxZoom, so pushing past either end gives nullopt and the caller
  // keeps its state.
  if (zoom == view.zoom) return std::nullopt;
  ZoomedView z;
  z.ranges = scrollRanges(picture->width, picture->height, picture->xres, zoom);
  // The old offset is rescaled to positions at the new zoom, clamped to the range, then turned
  // back into an offset; scrollX 100 at zoom 2 gives position 4 and offset 100, while scrollX 30
  // gives position 1 and offset 25 through truncation.
  z.horizontalPosition = std::min(zoom * view.scrollX / kScrollStep, z.ranges.horizontal);
  z.verticalPosition = std::min(zoom * view.scrollY / kScrollStep, z.ranges.vertical);
  z.view = {zoom, scrollOffset(z.horizontalPosition, zoom), scrollOffset(z.verticalPosition, zoom)};
  return z;
}

ScanArea dragArea(int x0, int y0, int x1, int y1, int cw, int ch) {
  // Taking min and max gives top-left to bottom-right for a drag in any direction; with ch 700, y
  // 350 maps to 350*1400/700 = 700 hundredths.
  return {static_cast<std::int16_t>(std::min(y0, y1) * kBedLength / ch),
          static_cast<std::int16_t>(std::min(x0, x1) * kBedWidth / cw),
          static_cast<std::int16_t>(std::max(y0, y1) * kBedLength / ch),
          static_cast<std::int16_t>(std::max(x0, x1) * kBedWidth / cw)};
}

AreaTexts areaTexts(const ScanSettings& s, bool unitIsInch) {
  const int dx = s.right - s.left;
  const int dy = s.bottom - s.top;
  const double factor = unitIsInch ? 1.0 : 2.54;
  const char* unit = unitIsInch ? "in" : "cm";
  char text[96];
  AreaTexts texts;
  std::snprintf(text, sizeof text, "%s: %4.1f %s", loadString(kWidthText).data(), dx * 0.01 * factor, unit);
  texts.width = text;
  std::snprintf(text, sizeof text, "%s: %4.1f %s", loadString(kHeightText).data(), dy * 0.01 * factor, unit);
  texts.height = text;

  // Rows hold resolution*width/100 pixels at three bytes each in true colour, one bit in black and
  // white or halftone and one byte otherwise, padded to four bytes; at 100 dpi, 850 by 1100 in
  // black and white, 107 bytes round up to 108, and 108*100*11 = 118800 bytes shows as 116 KB.
  const std::int64_t pixels = static_cast<std::int64_t>(s.resolution) * dx / 100;
  std::int64_t bytesPerLine = pixels;
  if (s.scanMode == kModeTrueColour) bytesPerLine = 3 * pixels;
  if (s.scanMode == kModeBlackWhite || s.scanMode == kModeHalftone) bytesPerLine = (pixels + 7) / 8;
  bytesPerLine = (bytesPerLine + 3) / 4 * 4;
  const double size = static_cast<double>(bytesPerLine) * s.resolution * dy * 0.01;
  std::snprintf(text, sizeof text, "%s: %d KB", loadString(kImageSizeText).data(), static_cast<int>(size / 1024));
  texts.imageSize = text;
  return texts;
}

std::vector<RulerTick> rulerTicks(bool unitIsInch, bool horizontal, int S, int T, int offset, int zoom) {
  std::vector<RulerTick> ticks;
  // Long ticks start halfway across the ruler and short ones three quarters across, so a short
  // tick is half as long.
  const int longFrom = T / 2;
  const int shortFrom = 3 * T / 4;
  if (unitIsInch) {
    const int bed = horizontal ? kBedWidth : kBedLength;
    // first is the first whole inch at or after offset and r the hundredths up to it; offset 130
    // gives first 2 and r 70, and on a 450-pixel ruler at zoom 1 e = 35 and half = 25.
    const int first = (offset + 99) / 100;
    int r = offset % 100;
    if (r != 0) r = 100 - r;
    const int e = r * S * zoom / bed;
    const int half = zoom * S * 100 / (2 * bed);
    const int marks = horizontal ? (zoom + 8) / zoom : (zoom + 13) / zoom;
    // When more than half an inch comes before the first whole inch, the half-inch mark before it
    // is drawn too, at 35-25 = 10 in the example.
    if (r > kHalfInch) ticks.push_back({e - half, shortFrom, std::nullopt});
    for (int i = 0; i < marks; ++i) {
      const int g = zoom * S * i * 100 / bed + e;
      // An inch tick gets its number only if kLabelRoom pixels of ruler remain after it.
      if (g < S) ticks.push_back({g, longFrom, g + kLabelRoom < S ? std::optional<int>(first + i) : std::nullopt});
      if (g + half < S) ticks.push_back({g + half, shortFrom, std::nullopt});
    }
    return ticks;
  }
  const int bed = horizontal ? kBedWidthMicroCm : kBedLengthMicroCm;
  // The offset becomes hundredths of a centimetre, and the bed sizes in 1/10 000 cm keep the pixel
  // step per centimetre, zoom*S*10000/bed, in integers.
  const int c = offset * 254 / 100;
  const int first = (c + 99) / 100;
  int r = c % 100;
  if (r != 0) r = 100 - r;
  const int start = r * S * zoom * 100 / bed;
  const int marks = horizontal ? (zoom + 21) / zoom : (zoom + 34) / zoom;
  for (int i = 0; i < marks; ++i) {
    const int g = start + i * zoom * S * 10'000 / bed;
    if (g >= S) continue;
    // Every fifth centimetre gets a long tick and, when there is room, its number; the rest get
    // short, unlabelled ticks.
    const bool labelled = (first + i) % kCentimetreLabelEvery == 0;
    const std::optional<int> label = labelled && g + kLabelRoom < S ? std::optional<int>(first + i) : std::nullopt;
    ticks.push_back({g, labelled ? longFrom : shortFrom, label});
  }
  return ticks;
}

}  // namespace pelvane
