// The preview frame's arithmetic: picture, tinting, rectangles, zoom, drag, texts, rulers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "sheets/preview_frame.h"
#include "bitmap/bmp_writer.h"
#include "engine_fixture.h"
#include "pelvane/pelvane.h"

namespace pelvane {
namespace {

// Maps every level to itself, so tones leave the preview colours unchanged.
ToneMap identity(const ChannelTone&) {
  ToneMap map;
  std::iota(map.begin(), map.end(), 0);
  return map;
}

// A tone map that tells channels apart: each level moved by the tone's brightness.
ToneMap shifted(const ChannelTone& tone) {
  ToneMap map;
  for (int i = 0; i < 256; ++i)
    map[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::clamp(i + tone.bright, 0, 255));
  return map;
}

// Kinds 0 and 9 give no steps at all. Kind 2 only updates texts, 6 updates texts and repaints, 7
// does all four steps, and 4 does none.
TEST(PreviewRules, RedrawKindsRenewWhatTheyName) {
  EXPECT_EQ(redrawSteps(0), std::nullopt);
  EXPECT_EQ(redrawSteps(9), std::nullopt);
  const RedrawSteps resolution = *redrawSteps(2);
  EXPECT_TRUE(resolution.updateTexts);
  EXPECT_FALSE(resolution.render || resolution.repaint);
  const RedrawSteps area = *redrawSteps(6);
  EXPECT_TRUE(area.updateTexts && area.repaint);
  EXPECT_FALSE(area.render) << "the area is drawn on every paint";
  const RedrawSteps fresh = *redrawSteps(7);
  EXPECT_TRUE(fresh.reload && fresh.updateTexts && fresh.render && fresh.repaint);
  const RedrawSteps none = *redrawSteps(4);
  EXPECT_FALSE(none.reload || none.updateTexts || none.render || none.repaint);
}

TEST_F(EngineTest, PreviewColoursFollowModeToneAndInversion) {
  ColourTable picture{};
  for (int i = 0; i < 256; ++i) picture[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), 10, 250};
  ScanSettings s{};
  s.scanMode = kModeGray;
  ColourTable c = *previewColours(s, picture, identity);
  EXPECT_EQ(c[77], (Rgb{77, 77, 77})) << "gray entries follow the index, not the picture's colour";

  s.scanMode = kModeBlackWhite;
  c = *previewColours(s, picture, identity);
  // Black and white splits at 128: entries below it are black, 128 and above are white, and
  // inversion swaps them.
  EXPECT_EQ(c[127], (Rgb{0, 0, 0}));
  EXPECT_EQ(c[128], (Rgb{255, 255, 255}));
  s.inversion = 1;
  c = *previewColours(s, picture, identity);
  EXPECT_EQ(c[127], (Rgb{255, 255, 255}));

  s.scanMode = kModeTrueColour;
  s.inversion = 0;
  s.tone[kToneAll].bright = 5;
  s.tone[kToneRed].bright = 20;
  c = *previewColours(s, picture, shifted);
  // With channel 0, only the all-channel brightness of 5 applies: red 100 + 5 = 105, green 10 + 5
  // = 15, blue 250 + 5 clamped to 255.
  EXPECT_EQ(c[100], (Rgb{105, 15, 255})) << "one table for every channel while channel is 0";
  s.channel = 1;
  c = *previewColours(s, picture, shifted);
  // With channel 1, red goes through its own +20 table, giving 120. Green and blue tones are 0 and
  // keep 10 and 250.
  EXPECT_EQ(c[100], (Rgb{120, 10, 250})) << "each channel through its own table";
  s.inversion = 1;
  c = *previewColours(s, picture, shifted);
  // Inversion takes 255 minus each mapped level: 255 − 120 = 135, 255 − 10 = 245, 255 − 250 = 5.
  EXPECT_EQ(c[100], (Rgb{135, 245, 5}));

  // Mode 6 yields no table and shows an error message naming the mode.
  s.scanMode = 6;
  EXPECT_EQ(previewColours(s, picture, identity), std::nullopt);
  EXPECT_TRUE(ui->showed("Cpvframpe::ChangePalette() 6"));
}

TEST_F(EngineTest, PreviewPictureIsReadWithItsGrayCopy) {
  const std::filesystem::path file = systemDir / "preview.bmp";
  ASSERT_EQ(WriteNullBMP(file.c_str(), 8, 50, 425, 30), 1);
  // The missing file earlier in the list is passed over and the written one is loaded.
  const std::optional<PreviewPicture> picture = loadPreviewPicture({systemDir / "missing.bmp", file});
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 425);
  EXPECT_EQ(picture->height, 30);
  EXPECT_EQ(picture->xres, 49) << "50 dpi stored as 1968 pixels a metre reads back as 49";
  EXPECT_EQ(picture->pixels.size(), 425u * 30u);
  EXPECT_EQ(grayLevel(picture->colours[255]), 230);
  EXPECT_EQ(grayLevel({30, 60, 90}), 54);

  EXPECT_FALSE(loadPreviewPicture({systemDir / "missing.bmp"}));
  std::ofstream(systemDir / "broken.bmp") << "BM not a picture";
  // A file that starts like a BMP but holds no picture is refused as well.
  EXPECT_FALSE(loadPreviewPicture({systemDir / "broken.bmp"}));
}

// A one-row 24-bit BMP file of `colours` (red, green, blue each).
void writeRgbRow(const std::filesystem::path& file, const std::vector<Rgb>& colours) {
  const auto width = static_cast<std::uint32_t>(colours.size());
  // Rows are padded to a multiple of four bytes, so two pixels take 6 bytes stored as 8.
  const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> bytes = bitmap::bmpHead({static_cast<std::int32_t>(width), 1, 24});
  // The pixel row starts right after the 54-byte header that bmpHead writes.
  bytes.resize(54 + stride);
  for (std::size_t x = 0; x < colours.size(); ++x) {
    // BMP stores each pixel as blue, green, red.
    bytes[54 + 3 * x] = colours[x].blue;
    bytes[55 + 3 * x] = colours[x].green;
    bytes[56 + 3 * x] = colours[x].red;
  }
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

TEST_F(EngineTest, PreviewPictureOfAnyDepthIsHeldAsEightBits) {
  const std::filesystem::path file = systemDir / "default.src";
  // Every depth must load with a pixel array and a gray copy, each width × height bytes, one byte
  // a pixel.
  for (const int bits : {1, 4, 8, 24}) {
    ASSERT_EQ(WriteNullBMP(file.c_str(), static_cast<short>(bits), 50, 40, 30), 1);
    const std::optional<PreviewPicture> picture = loadPreviewPicture({file});
    ASSERT_TRUE(picture) << bits << " bits";
    EXPECT_EQ(picture->width, 40);
    EXPECT_EQ(picture->height, 30);
    EXPECT_EQ(picture->pixels.size(), 40u * 30u);
    EXPECT_EQ(picture->grayPixels.size(), 40u * 30u);
  }

  writeRgbRow(file, {{100, 100, 100}, {200, 200, 200}});
  std::optional<PreviewPicture> gray = loadPreviewPicture({file});
  ASSERT_TRUE(gray);
  // Pixels are indexes into colours, so each is checked through the colour table.
  EXPECT_EQ(gray->colours[gray->pixels[0]], (Rgb{100, 100, 100})) << "a gray picture keeps its levels";
  EXPECT_EQ(gray->colours[gray->pixels[1]], (Rgb{200, 200, 200}));

  writeRgbRow(file, {{255, 0, 0}, {0, 0, 255}, {255, 255, 255}});
  std::optional<PreviewPicture> colour = loadPreviewPicture({file});
  ASSERT_TRUE(colour);
  EXPECT_EQ(colour->colours[colour->pixels[0]], (Rgb{255, 0, 0}));
  EXPECT_EQ(colour->colours[colour->pixels[1]], (Rgb{0, 0, 255}));
  EXPECT_EQ(colour->colours[colour->pixels[2]], (Rgb{255, 255, 255}));
}

TEST(PreviewRules, RenderRectanglesAndGrid) {
  // A letter-wide preview at 50 dpi (425 x 700) in a 180 x 280 window.
  EXPECT_EQ(renderRect(425, 700, 50, {1, 0, 0}, 180, 280), (RenderRect{0, 700, 170, 280}));
  // The view triple is zoom followed by the two scroll offsets, as in the PreviewView values used
  // in the zoom test.
  EXPECT_EQ(renderRect(425, 700, 50, {2, 100, 200}, 180, 280), (RenderRect{50, 600, 300, 480}));

  const std::vector<GridLine> full = gridLines(180, 280, 170, 280);
  ASSERT_EQ(full.size(), 27u) << "a picture as tall as the window leaves only the rows right of it";
  EXPECT_EQ(full.front(), (GridLine{170, 10, 178, 10}));
  // A 100 × 140 picture gives 17 vertical lines at x = 10 to 170. Those up to x = 100 start below
  // the picture, the rest start at the top. The horizontal lines start at the picture's right
  // edge.
  const std::vector<GridLine> partial = gridLines(180, 280, 100, 140);
  ASSERT_EQ(partial.size(), 17u + 27u);
  EXPECT_EQ(partial[0], (GridLine{10, 140, 10, 278})) << "below the picture";
  EXPECT_EQ(partial[10], (GridLine{110, 0, 110, 278})) << "right of the picture";
  EXPECT_EQ(partial[17], (GridLine{100, 10, 178, 10}));
  const std::vector<GridLine> bare = gridLines(180, 280, 0, 0);
  EXPECT_EQ(bare.front(), (GridLine{10, 0, 10, 278})) << "without a picture lines run from the edge";
  EXPECT_EQ(bare.back(), (GridLine{0, 270, 178, 270}));
}

TEST(PreviewRules, ZoomStopsAtFourAndKeepsTheViewWithinTheBars) {
  const auto ranges = [](int zoom) { return scrollRanges(425, 700, 50, zoom); };
  // At zoom 1 the 425-pixel width fits without scrolling; zoom 2 gives a horizontal range of 16
  // and zoom 4 a range of 50.
  EXPECT_EQ(ranges(1), (ScrollRanges{0, 0})) << "8.5 inches fit at zoom 1";
  EXPECT_EQ(ranges(2).horizontal, 16);
  EXPECT_EQ(ranges(4).horizontal, 50);

  PreviewPicture picture;
  picture.width = 425, picture.height = 700, picture.xres = 50;
  PreviewView view;
  // Three steps in reach zoom 4 from 1, and the fourth step is refused, leaving 4.
  for (int step = 0; step < 4; ++step)
    if (std::optional<ZoomedView> z = zoomView(&picture, view, +1)) view = z->view;
  EXPECT_EQ(view.zoom, 4);
  EXPECT_EQ(zoomView(&picture, {1, 0, 0}, -1), std::nullopt) << "out from 1 changes nothing";

  // Zooming out by 2 from 4 gives 2. The old position is limited to that zoom's range of 16, which
  // is a scroll of 400 pixels.
  const std::optional<ZoomedView> out = zoomView(&picture, {4, 600, 900}, -2);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->horizontalPosition, 16) << "the old position is limited to the new range";
  EXPECT_EQ(out->view.scrollX, 400);
  EXPECT_EQ(out->view.zoom, 2);

  // Without a picture the view returns to zoom 1 at the origin, even for a step in.
  const std::optional<ZoomedView> none = zoomView(nullptr, {3, 100, 100}, +1);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->view.zoom, 1);
  EXPECT_EQ(none->view.scrollX, 0);
  EXPECT_EQ(scrollOffset(16, 2), 400);
}

TEST(PreviewRules, DragAreasAndTheirRefusal) {
  const ScanArea thin = dragArea(10, 10, 12, 200, 180, 280);
  // A drag 2 pixels wide spans 10 units and is refused, while the 50 units of the last case pass.
  EXPECT_EQ(thin.right - thin.left, 10);
  EXPECT_TRUE(areaRefused(thin));
  // Corners may come in either order. Each window pixel is 5 units here, so 279 and 179 give 1395
  // and 895.
  const ScanArea whole = dragArea(179, 279, 0, 0, 180, 280);
  EXPECT_EQ(whole, (ScanArea{0, 0, 1395, 895}));
  EXPECT_FALSE(areaRefused(whole));
  EXPECT_FALSE(areaRefused(dragArea(0, 0, 10, 10, 180, 280))) << "exactly half an inch each way";

  ScanSettings s{};
  s.top = 0, s.left = 10, s.bottom = 1100, s.right = 840;
  // The same scale runs back the other way: edges of 10, 840 and 1100 become 2, 168 and 220
  // pixels.
  EXPECT_EQ(scanAreaOnScreen(s, {1, 0, 0}, 180, 280), (ScreenRect{2, 0, 168, 220}));
}

TEST(PreviewRules, AreaTextsInInchesAndCentimetres) {
  ScanSettings s{};
  s.scanMode = kModeBlackWhite, s.resolution = 100, s.top = 0, s.left = 0, s.bottom = 1100, s.right = 850;
  AreaTexts t = areaTexts(s, true);
  EXPECT_EQ(t.width, "Width:  8.5 in");
  EXPECT_EQ(t.height, "Height: 11.0 in");
  EXPECT_EQ(t.imageSize, "Image Size: 116 KB");
  t = areaTexts(s, false);
  // 8.5 in × 2.54 = 21.59 cm and 11 in gives 27.94 cm, both shown to one decimal place.
  EXPECT_EQ(t.width, "Width: 21.6 cm");
  EXPECT_EQ(t.height, "Height: 27.9 cm");

  struct Case {
    int mode;
    int resolution;
    const char* size;
  } cases[] = {{kModeGray, 100, "Image Size: 915 KB"},      // 852 bytes a line
               {kModeTrueColour, 300, "Image Size: 24659 KB"},  // 7652 a line
               {kModeHalftone, 300, "Image Size: 1031 KB"}};    // 320 a line
  // Each size is line bytes rounded up to a multiple of four, times the lines, over 1024, cut
  // down. Gray gives 852 × 1100 = 937200 bytes, 915 KB. Black and white at 100 dpi packs 850
  // pixels into 108 bytes, so 118800 bytes give 116.
  for (const Case& c : cases) {
    s.scanMode = static_cast<std::int16_t>(c.mode), s.resolution = static_cast<std::int16_t>(c.resolution);
    EXPECT_EQ(areaTexts(s, true).imageSize, c.size) << c.mode;
  }
}

std::vector<int> labels(const std::vector<RulerTick>& ticks) {
  std::vector<int> found;
  for (const RulerTick& t : ticks)
    if (t.label) found.push_back(*t.label);
  return found;
}

TEST(PreviewRules, RulerMarksInInches) {
  // Labels stop before the ruler's length, so 900 gives labels 0 to 8 and 1400 gives 0 to 13.
  EXPECT_EQ(labels(rulerTicks(true, true, 900, 20, 0, 1)), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(labels(rulerTicks(true, false, 1400, 20, 0, 1)),
            (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));

  const std::vector<RulerTick> scrolled = rulerTicks(true, true, 180, 20, 150, 2);
  ASSERT_FALSE(scrolled.empty());
  EXPECT_EQ(scrolled.front(), (RulerTick{20, 10, 2})) << "first whole inch at 50/100 of an inch, no half tick before";
  const std::vector<RulerTick> past = rulerTicks(true, true, 180, 20, 120, 2);
  EXPECT_EQ(past.front(), (RulerTick{32 - 20, 15, std::nullopt})) << "remainder 80: a half-inch tick first";
  for (const RulerTick& t : rulerTicks(true, true, 180, 20, 0, 1)) EXPECT_LT(t.position, 180);
}

TEST(PreviewRules, RulerMarksInCentimetres) {
  const std::vector<RulerTick> ticks = rulerTicks(false, true, 900, 20, 0, 1);
  EXPECT_EQ(labels(ticks), (std::vector<int>{0, 5, 10, 15, 20}));
  // 900 is nine inches here, and the first centimetre lands at 39, from 100 / 2.54 = 39.37.
  ASSERT_EQ(ticks.size(), 22u) << "0..21 cm on 9 inches";
  EXPECT_EQ(ticks[1], (RulerTick{39, 15, std::nullopt}));
  // Long ticks start at 10; the short ones between them start at 15.
  EXPECT_EQ(ticks[5].from, 10) << "every fifth centimetre is long";
  EXPECT_EQ(labels(rulerTicks(false, false, 1400, 20, 0, 1)), (std::vector<int>{0, 5, 10, 15, 20, 25, 30}));
}

}  // namespace
}  // namespace pelvane
