#pragma once

// The preview frame's rules without windows: what each redraw kind renews, the
// picture and its gray copy, the tinting by the scan settings, the rectangles of
// Render and Paint, zoom and scrolling, the drag, the size texts and the rulers'
// marks. Bed coordinates are hundredths of an inch: 0..900 across, 0..1400 down.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/scanner.h"

namespace pelvane {

inline constexpr int kBedWidth = 900;
inline constexpr int kBedLength = 1400;
inline constexpr int kMaxZoom = 4;

// The preview's mouse modes.
enum PreviewMode : int { kZoomMode = 0, kSelectMode = 1, kColourMode = 2 };

// What a page asks of the preview after it changed settings.
enum class RedrawKind : int {
  ScanMode = 1,    // texts, picture, repaint
  Resolution = 2,  // texts only
  Tone = 3,        // picture, repaint
  None = 4,        // nothing
  Settings = 5,    // a page became active or a preset was applied: texts, picture, repaint
  ScanArea = 6,    // texts, repaint (the area is drawn on every paint)
  NewPreview = 7,  // reload the preview file at zoom 1, then everything
  Activated = 8,   // repaint
};

struct RedrawSteps {
  bool reload = false;  // zoom 1, no scrolling, LoadPicture
  bool updateTexts = false;
  bool render = false;
  bool repaint = false;
};

// The steps of a redraw kind; nullopt for a number that is no kind.
std::optional<RedrawSteps> redrawSteps(int kind);

// ---------------------------------------------------------------------------
// The picture.

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

using ColourTable = std::array<Rgb, 256>;

// The preview file as read: 8-bit pixels, rows top row first, and beside them the
// gray copy whose pixels are the gray levels (0..230) of their colours.
struct PreviewPicture {
  int width = 0;
  int height = 0;
  int xres = 0;  // dots per inch, at least 30
  ColourTable colours{};
  std::vector<std::uint8_t> pixels;      // width bytes per row
  std::vector<std::uint8_t> grayPixels;  // the same rows as gray levels
};

// The gray level a colour shows as in the gray picture.
constexpr std::uint8_t grayLevel(const Rgb& c) {
  return static_cast<std::uint8_t>((c.red + c.green + c.blue) / 3 * 230 / 255);
}

// Reads the first of `candidates` that opens as a picture (1, 4, 8 or 24 bits, held
// as 8 bits); nullopt when none does.
std::optional<PreviewPicture> loadPreviewPicture(const std::vector<std::filesystem::path>& candidates);

// A tone table of IO_AdjustChannelValue for one channel's tone.
using ToneMap = std::array<std::uint8_t, 256>;
using ToneMapper = std::function<ToneMap(const ChannelTone&)>;

// The colours the picture is drawn with under the scan settings (ChangePalette):
// gray modes map every entry i through the all-channel table to a gray (black and
// white thresholded at 128), true colour maps each entry's channels; inversion
// complements. nullopt, after "Cpvframpe::ChangePalette() %d", for another mode.
std::optional<ColourTable> previewColours(const ScanSettings& settings, const ColourTable& pictureColours,
                                          const ToneMapper& toneMap);

// ---------------------------------------------------------------------------
// The view.

struct PreviewView {
  int zoom = 1;
  int scrollX = 0;  // hundredths of an inch scrolled away at the left
  int scrollY = 0;  // and at the top
};

// Render's stretch: the source columns scrolled away on the left, the source rows
// shown, and the size drawn.
struct RenderRect {
  int srcX = 0;
  int srcH = 0;
  int destW = 0;
  int destH = 0;
  bool operator==(const RenderRect&) const = default;
};
RenderRect renderRect(int width, int height, int xres, const PreviewView& view, int clientWidth, int clientHeight);

struct GridLine {
  int x0, y0, x1, y1;
  bool operator==(const GridLine&) const = default;
};
// Half-inch grid lines around the drawn picture (destW x destH; 0 x 0 without one).
std::vector<GridLine> gridLines(int clientWidth, int clientHeight, int destW, int destH);

struct ScreenRect {
  int left, top, right, bottom;
  bool operator==(const ScreenRect&) const = default;
};
// The scan area on the window, as Paint draws it.
ScreenRect scanAreaOnScreen(const ScanSettings& settings, const PreviewView& view, int clientWidth, int clientHeight);

// The scroll bars' maximum positions at a zoom (0 hides the bar).
struct ScrollRanges {
  int horizontal = 0;
  int vertical = 0;
  bool operator==(const ScrollRanges&) const = default;
};
ScrollRanges scrollRanges(int width, int height, int xres, int zoom);

// Zoom(delta): the new view and bar positions; nullopt when the zoom stays as it
// was (then nothing changes). Without a picture the view goes back to zoom 1.
struct ZoomedView {
  PreviewView view;
  ScrollRanges ranges;
  int horizontalPosition = 0;
  int verticalPosition = 0;
};
std::optional<ZoomedView> zoomView(const PreviewPicture* picture, const PreviewView& view, int delta);

// Scroll bar steps: a line is one position, a page eight.
inline constexpr int kScrollPageStep = 8;
// The offset into the bed a bar position stands for.
constexpr int scrollOffset(int position, int zoom) { return position * 50 / zoom; }

// ---------------------------------------------------------------------------
// The scan area from the mouse.

struct ScanArea {
  std::int16_t top = 0;
  std::int16_t left = 0;
  std::int16_t bottom = 0;
  std::int16_t right = 0;
  bool operator==(const ScanArea&) const = default;
};
// The area a drag from (x0, y0) to (x1, y1) spans (select mode runs at zoom 1 at
// the bed's origin).
ScanArea dragArea(int x0, int y0, int x1, int y1, int clientWidth, int clientHeight);
// Less than half an inch across or down: refused.
constexpr bool areaRefused(const ScanArea& a) { return a.right - a.left < 50 || a.bottom - a.top < 50; }

// ---------------------------------------------------------------------------
// Texts.

struct AreaTexts {
  std::string width;      // "Width:  8.5 in"
  std::string height;     // "Height: 11.0 in"
  std::string imageSize;  // "Image Size: 116 KB"
};
AreaTexts areaTexts(const ScanSettings& settings, bool unitIsInch);

// ---------------------------------------------------------------------------
// Rulers.

struct RulerTick {
  int position = 0;  // pixels from the ruler's start
  int from = 0;      // where the tick starts across the ruler (T/2 long, 3T/4 short)
  std::optional<int> label;  // the number drawn at the position
  bool operator==(const RulerTick&) const = default;
};
// The ticks and labels of a ruler of length S and thickness T showing the bed
// from `offset` at `zoom`, in inches or centimetres.
std::vector<RulerTick> rulerTicks(bool unitIsInch, bool horizontal, int length, int thickness, int offset, int zoom);

}  // namespace pelvane
