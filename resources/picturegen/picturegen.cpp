// Draws the pictures installed beside the library: the calibration wizard's three
// illustrations, the preview frame's stand-in page and the halftone sample.
//   picturegen DIRECTORY   writes calib1.src .. calib3.src, default.src, pattern.src
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "sim/sample_sheet.h"
#include "sim/sheet.h"

namespace {

using sim::Rgb;
using sim::Sheet;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBackground{236, 240, 246};
constexpr Rgb kBody{70, 78, 92};
constexpr Rgb kBodyLight{112, 122, 138};
constexpr Rgb kSlot{24, 26, 30};
constexpr Rgb kPaperEdge{150, 156, 166};
constexpr Rgb kArrow{40, 110, 210};
constexpr Rgb kLamp{120, 220, 255};
constexpr Rgb kGood{40, 160, 70};

constexpr int kWizardWidth = 160;
constexpr int kWizardHeight = 120;

void fillRect(Sheet& s, int x0, int y0, int w, int h, Rgb c) {
  for (int y = std::max(0, y0); y < std::min(s.height(), y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min(s.width(), x0 + w); ++x) s.set(x, y, c);
}

void frameRect(Sheet& s, int x0, int y0, int w, int h, Rgb c) {
  fillRect(s, x0, y0, w, 1, c);
  fillRect(s, x0, y0 + h - 1, w, 1, c);
  fillRect(s, x0, y0, 1, h, c);
  fillRect(s, x0 + w - 1, y0, 1, h, c);
}

// A thick line from (x0, y0) to (x1, y1).
void line(Sheet& s, double x0, double y0, double x1, double y1, double width, Rgb c) {
  const double length = std::hypot(x1 - x0, y1 - y0);
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) {
      const double t = std::clamp(((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / (length * length), 0.0, 1.0);
      if (std::hypot(x - (x0 + t * (x1 - x0)), y - (y0 + t * (y1 - y0))) <= width / 2) s.set(x, y, c);
    }
}

// The sheet-fed scanner seen from the front: a low body with the feed slot on top.
void drawScanner(Sheet& s) {
  fillRect(s, 20, 70, 120, 34, kBody);
  fillRect(s, 20, 70, 120, 4, kBodyLight);
  fillRect(s, 40, 66, 80, 6, kSlot);
  fillRect(s, 122, 88, 8, 4, kGood);  // power light
}

// A sheet of paper standing in the slot, `inside` pixels of it already fed in.
void drawPaper(Sheet& s, int inside) {
  const int top = 14 + inside;
  const int height = 56 - std::min(inside, 52);
  fillRect(s, 46, top, 68, height, kWhite);
  frameRect(s, 46, top, 68, height, kPaperEdge);
}

void drawDownArrow(Sheet& s, int x, int y0, int y1) {
  line(s, x, y0, x, y1, 4, kArrow);
  line(s, x, y1, x - 8, y1 - 8, 4, kArrow);
  line(s, x, y1, x + 8, y1 - 8, 4, kArrow);
}

Sheet insertSheet() {
  Sheet s(kWizardWidth, kWizardHeight, kBackground);
  drawScanner(s);
  drawPaper(s, 0);
  drawDownArrow(s, 134, 18, 56);
  return s;
}

Sheet calibrating() {
  Sheet s(kWizardWidth, kWizardHeight, kBackground);
  drawScanner(s);
  drawPaper(s, 30);
  fillRect(s, 30, 80, 100, 3, kLamp);  // the lamp reading the white sheet
  for (int i = 0; i < 3; ++i) fillRect(s, 62 + i * 14, 110, 8, 4, kArrow);
  return s;
}

Sheet calibrated() {
  Sheet s(kWizardWidth, kWizardHeight, kBackground);
  drawScanner(s);
  line(s, 60, 36, 74, 52, 7, kGood);
  line(s, 74, 52, 102, 18, 7, kGood);
  return s;
}

// The preview's stand-in before the first preview scan: the sample page, reduced to
// the preview's lowest resolution, so that it covers the bed as a preview scan would.
constexpr int kDefaultPreviewDpi = 30;

Sheet defaultPreview() {
  constexpr int kScale = 300 / kDefaultPreviewDpi;
  const Sheet page = sim::sampleSheet();
  Sheet s(page.width() / kScale, page.height() / kScale);
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) {
      int red = 0, green = 0, blue = 0;
      for (int dy = 0; dy < kScale; ++dy)
        for (int dx = 0; dx < kScale; ++dx) {
          const Rgb c = page.at(x * kScale + dx, y * kScale + dy);
          red += c.red;
          green += c.green;
          blue += c.blue;
        }
      constexpr int n = kScale * kScale;
      s.set(x, y, Rgb{static_cast<std::uint8_t>(red / n), static_cast<std::uint8_t>(green / n),
                      static_cast<std::uint8_t>(blue / n)});
    }
  return s;
}

// The halftone sample: a gray scene with smooth shades (sky, sun, hills) that
// shows how a pattern renders every level.
Sheet halftoneSample() {
  constexpr int kSide = 128;
  Sheet s(kSide, kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      double level = 235 - y * 0.6;                                              // sky
      if (std::hypot(x - 88.0, y - 34.0) < 16) level = 252;                      // sun
      const double hill = 84 + 14 * std::sin(x / 16.0) + 6 * std::cos(x / 5.0);
      if (y > hill) level = 150 - (y - hill) * 1.8 + 20 * std::sin((x + y) / 7.0);  // hills
      if (y > 112) level = 40 + x * 0.9;                                         // gray wedge
      const auto v = static_cast<std::uint8_t>(std::clamp(level, 0.0, 255.0));
      s.set(x, y, Rgb{v, v, v});
    }
  return s;
}

// The BMP file of `sheet`, its resolution stated as `dpi` (the encoder writes 300).
bool write(const std::filesystem::path& file, const Sheet& sheet, int dpi = 300) {
  std::vector<std::uint8_t> bytes = sim::encodeBmp(sheet);
  constexpr std::size_t kXPelsPerMeter = 38;
  constexpr std::size_t kYPelsPerMeter = 42;
  const auto perMetre = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
  for (const std::size_t at : {kXPelsPerMeter, kYPelsPerMeter})
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(perMetre >> (8 * i));
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "picturegen: cannot write %s\n", file.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: picturegen DIRECTORY\n");
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  const bool written = write(directory / "calib1.src", insertSheet()) &&
                       write(directory / "calib2.src", calibrating()) &&
                       write(directory / "calib3.src", calibrated()) &&
                       write(directory / "default.src", defaultPreview(), kDefaultPreviewDpi) &&
                       write(directory / "pattern.src", halftoneSample());
  return written ? 0 : 1;
}
