/*
 * Draws the fixed sample page. sampleSheet places, from top to bottom, corner marks, a navy
 * headline band, text paragraphs, a landscape beside colour patches, a gray wedge, line pairs, a
 * star and a grid, then more text and a footer. Every shape goes through fillRect or Sheet::set,
 * so anything reaching past the sheet is clipped. Text uses a 5 x 7 bitmap font. Its words come
 * from a fixed list, picked by one Sequence that both paragraph blocks share, so the order of the
 * calls decides which words appear. The landscape works out per-column and per-row terms once and
 * combines them per pixel.
 */
#include "sim/sample_sheet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string_view>
#include <vector>

namespace sim {

namespace {

// 2550 x 3300 is 8.5 x 11 inches at 300 dpi; the 150-pixel margin is half an inch, which leaves
// content 2250 pixels wide.
constexpr int kWidth = 2550;
constexpr int kHeight = 3300;
constexpr int kMargin = 150;

constexpr Rgb kInk{24, 24, 28};
constexpr Rgb kNavy{22, 44, 102};
constexpr Rgb kRule{120, 120, 128};

// A 5 x 7 font: each glyph is seven rows of five bits, the leftmost pixel in bit 4.
struct Glyph {
  char letter;
  std::array<std::uint8_t, 7> rows;
};

// glyphFor finds glyphs by linear search; the space glyph has no set bits, so it only advances the
// pen.
constexpr std::array<Glyph, 47> kFont = {{
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}}, {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}}, {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'\'', {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}}, {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
}};

// Lower-case letters are folded to capitals, so the lower-case words of kWords draw with the
// capital glyphs; a character missing from the font gives nullptr.
const Glyph* glyphFor(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const Glyph& g : kFont) {
    if (g.letter == c) return &g;
  }
  return nullptr;
}

// The rectangle is clipped to the sheet before looping, so a negative origin or a size running
// past an edge draws only the visible part, and a width or height of zero or less draws nothing.
void fillRect(Sheet& s, int x0, int y0, int w, int h, Rgb c) {
  for (int y = std::max(0, y0); y < std::min(s.height(), y0 + h); ++y) {
    for (int x = std::max(0, x0); x < std::min(s.width(), x0 + w); ++x) s.set(x, y, c);
  }
}

// Draws text with glyphs `scale` pixels per font pixel; returns the x after the text.
int drawText(Sheet& s, int x, int y, std::string_view text, int scale, Rgb colour) {
  for (char c : text) {
    if (const Glyph* g = glyphFor(c)) {
      for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 5; ++col) {
          // 0x10 >> col picks bit 4 for column 0 down to bit 0 for column 4; for 'A' the first row
          // 0x0E (01110) fills columns 1 to 3.
          if (g->rows[row] & (0x10 >> col)) fillRect(s, x + col * scale, y + row * scale, scale, scale, colour);
        }
      }
    }
    // Each character advances six font pixels, five for the glyph and one of gap, even when it has
    // no glyph.
    x += 6 * scale;
  }
  return x;
}

// Matches drawText's advance, trailing gap included: "page" at scale 4 is 4 x 6 x 4 = 96 pixels.
int textWidth(std::string_view text, int scale) { return static_cast<int>(text.size()) * 6 * scale; }

// A fixed pseudo-random sequence, so the page is the same on every run.
class Sequence {
 public:
  std::uint32_t next() {
    // A 32-bit linear congruential step that wraps modulo 2^32; the low bits of such a step repeat
    // with short periods, so only the upper 24 bits are returned.
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  // n must be positive; the result lies in 0..n-1.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

 private:
  // The fixed seed makes every run draw the same words.
  std::uint32_t state_ = 0x5CA11E5u;
};

constexpr std::array<std::string_view, 40> kWords = {
    "the",     "scanner", "page",    "sheet",   "light",  "paper",  "line",    "colour", "gray",    "image",
    "port",    "driver",  "each",    "with",    "and",    "of",     "into",    "from",   "sensor",  "lamp",
    "white",   "record",  "file",    "block",   "value",  "edge",   "detail",  "photo",  "report",  "office",
    "archive", "letter",  "invoice", "number",  "total",  "date",   "signed",  "copy",   "folder",  "print"};

// Paragraphs of words in lines no wider than `width`; returns the y below them.
int drawParagraphs(Sheet& s, Sequence& seq, int x, int y, int width, int lines, int scale) {
  // Seven glyph rows plus four of leading, which is 44 pixels a line at scale 4.
  const int lineStep = 11 * scale;
  for (int line = 0; line < lines; ++line) {
    // Lines come in groups of six, so each group looks like a paragraph. The first line is
    // indented by four character widths. The sixth stops at three fifths of the width and is
    // followed by half a line of extra space.
    const bool lastOfParagraph = line % 6 == 5;
    int cursor = x + (line % 6 == 0 ? 4 * 6 * scale : 0);
    const int limit = lastOfParagraph ? x + width * 3 / 5 : x + width;
    while (true) {
      const std::string_view word = kWords[static_cast<std::size_t>(seq.below(static_cast<int>(kWords.size())))];
      // A word that does not fit ends the line and is dropped, though it has already been taken
      // from the sequence; after each drawn word the cursor skips one more character width as the
      // space.
      if (cursor + textWidth(word, scale) > limit) break;
      cursor = drawText(s, cursor, y, word, scale, kInk) + 6 * scale;
    }
    y += lineStep + (lastOfParagraph ? lineStep / 2 : 0);
  }
  return y;
}

// Rounds to nearest and clamps into 0..255, so a mix that overshoots cannot wrap.
std::uint8_t toByte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

Rgb mix(Rgb a, Rgb b, double t) {
  // A t outside 0..1 gives the nearer end colour; mixing 0 and 200 at t = 0.25 gives 50.
  t = std::clamp(t, 0.0, 1.0);
  return {toByte(a.red + (b.red - a.red) * t), toByte(a.green + (b.green - a.green) * t),
          toByte(a.blue + (b.blue - a.blue) * t)};
}

// A photograph-like landscape: sky, sun, mountains, fields and a tree, all smooth
// gradients with some texture, so tones and colours change gently and sharply.
// Whatever depends on the column or the row alone is worked out once per column or
// row, which keeps drawing the page fast.
struct LandscapeColumn {
  // u is the column's fraction of the width, 0 at the left; ridge and hill are the v at which sky
  // gives way to mountains and mountains give way to fields.
  double u = 0;
  double ridge = 0;
  double hill = 0;
  double snowLine = 0;  // snow down to here on the high peaks
  // texture is sin(400 u); it is multiplied by the row's texture to roughen the fields.
  double texture = 0;
  // These are sin and cos of 6 u. They are combined with the row's by the angle-sum rule, which
  // gives the field stripes without a sine per pixel.
  double sinBand = 0;
  double cosBand = 0;
};

struct LandscapeRow {
  // v is the row's fraction of the height, 0 at the top; the band terms are sin and cos of 40 (v -
  // 0.62) / 0.38.
  double v = 0;
  double texture = 0;
  double sinBand = 0;
  double cosBand = 0;
};

Rgb landscapeAt(const LandscapeColumn& col, const LandscapeRow& row) {
  const double u = col.u;
  const double v = row.v;
  // Above the ridge the sky runs from deep blue at the top to pale blue at the ridge. The sun sits
  // at u 0.74, v 0.2, with vertical distance scaled by 0.7, and is solid inside radius 0.06.
  // Outside it, the glow weight is 0.6 / (1 + g (1 + g)) with g = 14 (distance - 0.06). That
  // weight falls from 0.6 at the rim to about 0.2 at distance 0.13.
  if (v < col.ridge) {
    const Rgb sky = mix({38, 86, 170}, {214, 226, 240}, v / col.ridge);
    const double du = u - 0.74;
    const double dv = (v - 0.2) * 0.7;
    const double sun = std::sqrt(du * du + dv * dv);
    if (sun < 0.06) return {255, 236, 160};
    const double glow = (sun - 0.06) * 14.0;
    return mix(sky, {255, 214, 150}, 0.6 / (1.0 + glow * (1.0 + glow)));
  }
  if (v < col.hill) {
    // depth runs from 0 at the ridge to 1 at the hill line and darkens the rock; the max keeps the
    // divisor at least 0.01.
    const double depth = (v - col.ridge) / std::max(col.hill - col.ridge, 0.01);
    // snowLine is 0 where no snow is drawn, and v here is never below the ridge, so only the high
    // peaks turn white.
    return v < col.snowLine ? Rgb{236, 238, 244} : mix({112, 118, 140}, {84, 90, 100}, depth);
  }
  // t runs from 0 at the hill line to 1 at the bottom and darkens the fields towards the viewer.
  const double t = (v - col.hill) / (1.0 - col.hill);
  const double tu = u - 0.22;
  const double tv = v - 0.70;
  // The tree crown is an ellipse round u 0.22, v 0.70, about 0.077 across and 0.1 up and down from
  // its centre. It is shaded from light at its top (tv = -0.1, weight 0) to dark at its bottom (tv
  // = 0.1, weight 1). The trunk below it is 0.016 wide and ends at v 0.86.
  if (tu * tu + tv * tv * 0.6 < 0.006) return mix({30, 88, 36}, {14, 52, 20}, (tv + 0.1) * 5.0);
  if (std::abs(tu) < 0.008 && v < 0.86) return {92, 60, 34};
  // sin(40 t + 6 u), with t's part taken per row as if the hill were flat.
  const double band = row.sinBand * col.cosBand + row.cosBand * col.sinBand;
  // Stripes are yellow where the band sine exceeds 0.55, about 31 % of each period, and green
  // elsewhere; the mix darkens them with depth and with a texture term of at most 0.08 either way.
  const Rgb field = band > 0.55 ? Rgb{214, 184, 60} : Rgb{86, 150, 52};
  return mix(field, {40, 70, 28}, t * 0.5 + 0.08 * col.texture * row.texture);
}

void drawLandscape(Sheet& s, int x0, int y0, int w, int h) {
  std::vector<LandscapeColumn> columns(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) {
    LandscapeColumn& c = columns[static_cast<std::size_t>(x)];
    c.u = static_cast<double>(x) / w;
    // The ridge stays within 0.42 +/- 0.12 and the hill line within 0.62 +/- 0.065, so the hill
    // line always lies at least 0.015 below the ridge.
    c.ridge = 0.42 + 0.08 * std::sin(c.u * 7.0 + 0.6) + 0.04 * std::sin(c.u * 19.0);
    c.hill = 0.62 + 0.05 * std::sin(c.u * 4.0 + 2.0) + 0.015 * std::sin(c.u * 31.0);
    // Only peaks whose ridge rises above v 0.40 get snow. It reaches down to ridge + 1.5 (0.40 -
    // ridge), with a small wiggle, so a ridge of 0.34 gives snow down to about 0.43.
    c.snowLine = c.ridge < 0.40 ? c.ridge + (0.40 - c.ridge) * 1.5 + 0.008 * std::sin(c.u * 90.0) : 0;
    c.texture = std::sin(c.u * 400.0);
    c.sinBand = std::sin(c.u * 6.0);
    c.cosBand = std::cos(c.u * 6.0);
  }
  for (int y = 0; y < h; ++y) {
    LandscapeRow row;
    row.v = static_cast<double>(y) / h;
    row.texture = std::sin(row.v * 350.0);
    // This takes t as if the hill line were flat at 0.62, which is 1 - 0.62 = 0.38 above the
    // bottom, so the sine can be worked out once per row.
    const double band = (row.v - 0.62) / 0.38 * 40.0;
    row.sinBand = std::sin(band);
    row.cosBand = std::cos(band);
    for (int x = 0; x < w; ++x) s.set(x0 + x, y0 + y, landscapeAt(columns[static_cast<std::size_t>(x)], row));
  }
  // A 3-pixel ink frame sits just outside the picture; the top and bottom bars are w + 6 long so
  // they also cover the corners.
  fillRect(s, x0 - 3, y0 - 3, w + 6, 3, kInk);
  fillRect(s, x0 - 3, y0 + h, w + 6, 3, kInk);
  fillRect(s, x0 - 3, y0, 3, h, kInk);
  fillRect(s, x0 + w, y0, 3, h, kInk);
}

constexpr std::array<Rgb, 12> kPatches = {{{220, 30, 30},
                                           {30, 160, 60},
                                           {30, 60, 200},
                                           {0, 170, 220},
                                           {210, 40, 150},
                                           {250, 220, 30},
                                           {245, 140, 20},
                                           {120, 60, 170},
                                           {240, 200, 170},
                                           {160, 110, 80},
                                           {130, 130, 40},
                                           {20, 20, 20}}};

void drawPatches(Sheet& s, int x0, int y0, int w, int h) {
  const int columns = 2;
  const int rows = static_cast<int>(kPatches.size()) / columns;
  // Twelve patches in two columns of six, each inset 6 pixels so neighbours are 12 apart. In
  // sampleSheet, w 690 and h 1000 give cells of 345 x 166 and patches of 333 x 154.
  const int pw = w / columns;
  const int ph = h / rows;
  for (std::size_t i = 0; i < kPatches.size(); ++i) {
    const int col = static_cast<int>(i) % columns;
    const int row = static_cast<int>(i) / columns;
    fillRect(s, x0 + col * pw + 6, y0 + row * ph + 6, pw - 12, ph - 12, kPatches[i]);
  }
}

void drawGrayWedge(Sheet& s, int x0, int y0, int w, int h) {
  constexpr int kSteps = 16;
  const int step = w / kSteps;
  for (int i = 0; i < kSteps; ++i) {
    // Sixteen steps run from 0 to 255 in steps of 17 (15 x 17 = 255); with w 2250 each step is 140
    // wide, together filling 2240 pixels.
    const auto level = static_cast<std::uint8_t>(i * 17);
    fillRect(s, x0 + i * step, y0, step, h, {level, level, level});
  }
  fillRect(s, x0, y0 + h + 8, step * kSteps, h / 3, kInk);
  for (int x = 0; x < step * kSteps; ++x) {
    // A continuous ramp sits 8 pixels under the steps and is h / 3 tall; it reaches 0 at its first
    // column and 255 at its last.
    const auto level = static_cast<std::uint8_t>(x * 255 / (step * kSteps - 1));
    fillRect(s, x0 + x, y0 + h + 8, 1, h / 3, {level, level, level});
  }
}

// Groups of black lines one to four pixels wide with gaps as wide, across and down.
void drawLinePairs(Sheet& s, int x0, int y0, int size) {
  for (int width = 1; width <= 4; ++width) {
    // Groups sit side by side, size + 30 apart. Each has vertical stripes on top and horizontal
    // stripes a further size + 30 below. With width 3, columns 0 to 2 are ink and 3 to 5 blank.
    const int gx = x0 + (width - 1) * (size + 30);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        if ((x / width) % 2 == 0) s.set(gx + x, y0 + y, kInk);
        if ((y / width) % 2 == 0) s.set(gx + x, y0 + size + 30 + y, kInk);
      }
    }
  }
}

void drawStar(Sheet& s, int cx, int cy, int radius) {
  constexpr int kSpokes = 36;
  for (int y = -radius; y <= radius; ++y) {
    for (int x = -radius; x <= radius; ++x) {
      if (x * x + y * y > radius * radius) continue;
      // Adding pi moves the angle into 0..2 pi. Scaling by 2 x 36 / (2 pi) splits the disc into 72
      // equal sectors, and inking the even ones gives 36 dark spokes of 5 degrees.
      const double angle = std::atan2(y, x) + std::numbers::pi;
      if (static_cast<int>(angle / (2 * std::numbers::pi) * 2 * kSpokes) % 2 == 0) s.set(cx + x, cy + y, kInk);
    }
  }
}

void drawGrid(Sheet& s, int x0, int y0, int w, int h, int cell) {
  // Lines are drawn every cell pixels, up to the last multiple of cell not past w or h, and the +1
  // lets a line reach the far edge. At 300 dpi a cell of 30 is the 0.1 inch the caption names.
  for (int y = 0; y <= h; y += cell) fillRect(s, x0, y0 + y, w + 1, 1, kRule);
  for (int x = 0; x <= w; x += cell) fillRect(s, x0 + x, y0, 1, h + 1, kRule);
}

void drawCornerMarks(Sheet& s) {
  constexpr int kArm = 90;
  constexpr int kInset = 60;
  for (int corner = 0; corner < 4; ++corner) {
    // Bit 0 of corner picks the right side and bit 1 the bottom; each mark is a cross of 2-pixel
    // bars, 90 long, set 60 pixels in from the edges.
    const int x = corner % 2 ? kWidth - kInset - kArm : kInset;
    const int y = corner / 2 ? kHeight - kInset - kArm : kInset;
    fillRect(s, x, y + kArm / 2, kArm, 2, kInk);
    fillRect(s, x + kArm / 2, y, 2, kArm, kInk);
  }
}

}  // namespace

Sheet sampleSheet() {
  Sheet s(kWidth, kHeight);
  Sequence seq;
  const int contentWidth = kWidth - 2 * kMargin;
  drawCornerMarks(s);

  fillRect(s, kMargin, kMargin, contentWidth, 150, kNavy);
  drawText(s, kMargin + 40, kMargin + 40, "PELVANE SAMPLE SHEET", 10, {250, 250, 250});
  drawText(s, kMargin, kMargin + 190, "Q480X VIRTUAL SCANNER - TEST PAGE AT 300 DPI - LETTER 8.5 X 11", 4, kNavy);
  fillRect(s, kMargin, kMargin + 240, contentWidth, 4, kNavy);

  // Twelve lines at scale 4 take 44 pixels each, plus 22 extra after the sixth and twelfth lines.
  // This call therefore returns 440 + 572 = 1012, and the picture starts at 1042.
  int y = drawParagraphs(s, seq, kMargin, kMargin + 290, contentWidth, 12, 4);

  const int photoTop = y + 30;
  drawLandscape(s, kMargin, photoTop, 1500, 1000);
  drawPatches(s, kMargin + 1560, photoTop, contentWidth - 1560, 1000);
  drawText(s, kMargin, photoTop + 1020, "FIGURE 1. LANDSCAPE (LEFT) AND COLOUR PATCHES (RIGHT)", 3, kInk);

  const int wedgeTop = photoTop + 1090;
  drawGrayWedge(s, kMargin, wedgeTop, contentWidth, 120);

  const int detailTop = wedgeTop + 220;
  drawLinePairs(s, kMargin, detailTop, 150);
  drawStar(s, kMargin + 1050, detailTop + 165, 165);
  drawGrid(s, kMargin + 1300, detailTop, contentWidth - 1300, 330, 30);
  drawText(s, kMargin + 1310, detailTop + 345, "GRID OF 0.1 INCH", 2, kInk);

  // The blocks below the picture sit at fixed offsets from photoTop. These ten lines at scale 3
  // run from 2752 to 3098, so the rule and the 21-pixel footer end at row 3148, just above the
  // bottom margin at 3150.
  y = drawParagraphs(s, seq, kMargin, detailTop + 400, contentWidth, 10, 3);
  fillRect(s, kMargin, y + 10, contentWidth, 2, kRule);
  drawText(s, kMargin, y + 30, "PAGE 1 / 1   -   PRINTED 100% SIZE", 3, kRule);
  return s;
}

}  // namespace sim
