// Draws the settings pages' icons and sample photograph and writes them as a C++
// source file of pixel tables (see page_pictures.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Colour {
  double r, g, b, a = 1.0;
};

constexpr Colour kOutline{0.25, 0.27, 0.31};
constexpr Colour kPaper{1.0, 1.0, 1.0};
constexpr Colour kPaperShade{0.86, 0.88, 0.91};
constexpr Colour kInk{0.10, 0.10, 0.12};
constexpr Colour kHighlight{0.20, 0.45, 0.85};

Colour mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

double luminance(Colour c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

// A picture of premultiplied-free RGBA pixels; shapes are drawn with 4 x 4 samples per
// pixel so that edges are smooth at 32 x 32.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), pixels_(width * height, Colour{0, 0, 0, 0}) {}

  using Inside = std::function<bool(double x, double y)>;
  using Paint = std::function<Colour(double x, double y)>;

  void fill(const Inside& inside, const Paint& paint) {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy) {
          for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
        }
        if (hits > 0) blend(x, y, paint(x + 0.5, y + 0.5), hits / 16.0);
      }
    }
  }
  void fill(const Inside& inside, Colour colour) {
    fill(inside, [colour](double, double) { return colour; });
  }

  void rect(double left, double top, double right, double bottom, Colour colour) {
    fill([=](double x, double y) { return x >= left && x < right && y >= top && y < bottom; }, colour);
  }
  void disc(double cx, double cy, double radius, Colour colour) {
    fill([=](double x, double y) { return std::hypot(x - cx, y - cy) <= radius; }, colour);
  }
  void line(double x0, double y0, double x1, double y1, double width, Colour colour) {
    fill(
        [=](double x, double y) {
          const double dx = x1 - x0, dy = y1 - y0;
          const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
          return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= width / 2;
        },
        colour);
  }

  std::vector<std::uint32_t> argb(bool gray) const {
    std::vector<std::uint32_t> out;
    for (Colour c : pixels_) {
      if (gray) c.r = c.g = c.b = luminance(c);
      auto channel = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
      out.push_back(channel(c.a) << 24 | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b));
    }
    return out;
  }

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  void blend(int x, int y, Colour colour, double coverage) {
    Colour& under = pixels_[y * width_ + x];
    const double a = colour.a * coverage;
    const double outA = a + under.a * (1 - a);
    if (outA <= 0) return;
    auto over = [&](double top, double bottom) { return (top * a + bottom * under.a * (1 - a)) / outA; };
    under = {over(colour.r, under.r), over(colour.g, under.g), over(colour.b, under.b), outA};
  }

  int width_;
  int height_;
  std::vector<Colour> pixels_;
};

// ---------------------------------------------------------------------------
// The sample photograph: a house by a lake under hills, with a tree and the sun.

void drawLandscape(Canvas& c, double scale) {
  const double w = c.width(), h = c.height();
  auto sx = [&](double v) { return v * scale; };
  c.fill([](double, double) { return true; },
         [&](double, double y) { return mix(Colour{0.33, 0.58, 0.90}, Colour{0.86, 0.93, 0.99}, y / (h * 0.55)); });
  c.disc(w * 0.80, h * 0.20, sx(6.0), Colour{1.0, 0.86, 0.35});
  c.disc(w * 0.80, h * 0.20, sx(4.5), Colour{1.0, 0.95, 0.65});
  // Far hills, then near meadows.
  c.fill([&](double x, double y) { return y > h * (0.45 - 0.12 * std::sin(x / w * 3.3 + 0.4)); },
         Colour{0.45, 0.55, 0.70});
  c.fill([&](double x, double y) { return y > h * (0.58 - 0.08 * std::sin(x / w * 5.0 + 2.0)); },
         [&](double, double y) { return mix(Colour{0.40, 0.68, 0.28}, Colour{0.18, 0.45, 0.15}, (y / h - 0.5) * 2); });
  // A lake in front.
  c.fill([&](double x, double y) { return std::pow((x - w * 0.30) / (w * 0.28), 2) + std::pow((y - h * 0.86) / (h * 0.10), 2) <= 1; },
         [&](double, double y) { return mix(Colour{0.30, 0.55, 0.85}, Colour{0.15, 0.35, 0.65}, (y / h - 0.76) * 5); });
  // The house: walls, roof, door and window.
  const double hx = w * 0.52, hy = h * 0.58, hw = sx(14), hh = sx(10);
  c.rect(hx, hy, hx + hw, hy + hh, Colour{0.96, 0.92, 0.84});
  c.fill([&](double x, double y) { return y < hy && y > hy - sx(7) && std::abs(x - (hx + hw / 2)) < (y - (hy - sx(7))) / sx(7) * (hw / 2 + sx(2)); },
         Colour{0.78, 0.20, 0.16});
  c.rect(hx + sx(2), hy + sx(4), hx + sx(5), hy + hh, Colour{0.45, 0.28, 0.15});
  c.rect(hx + sx(8), hy + sx(3), hx + sx(12), hy + sx(6.5), Colour{0.35, 0.60, 0.90});
  // A tree.
  c.rect(w * 0.86 - sx(1), h * 0.55, w * 0.86 + sx(1), h * 0.80, Colour{0.42, 0.27, 0.13});
  c.disc(w * 0.86, h * 0.50, sx(6.5), Colour{0.16, 0.50, 0.18});
  c.disc(w * 0.86 - sx(2), h * 0.47, sx(3.5), Colour{0.28, 0.62, 0.25});
}

// ---------------------------------------------------------------------------
// Icons: a sheet of paper with a folded corner, showing what a scan of it gives.

constexpr double kSheetLeft = 6, kSheetTop = 2, kSheetRight = 26, kSheetBottom = 30, kFold = 6;

bool onSheet(double x, double y) {
  return x >= kSheetLeft && x < kSheetRight && y >= kSheetTop && y < kSheetBottom &&
         (x - (kSheetRight - kFold)) + (kSheetTop + kFold - y) <= kFold;
}

void drawSheet(Canvas& c, bool highlighted) {
  if (highlighted) {
    c.fill([](double x, double y) { return x >= 1 && x < 31 && y >= 0 && y < 32; }, Colour{kHighlight.r, kHighlight.g, kHighlight.b, 0.35});
  }
  c.fill([](double x, double y) { return onSheet(x - 1, y - 1) && !onSheet(x, y); }, Colour{0, 0, 0, 0.25});
  c.fill([](double x, double y) { return onSheet(x, y) && !onSheet(x - 1, y) + !onSheet(x + 1, y) + !onSheet(x, y - 1) + !onSheet(x, y + 1) > 0; },
         kOutline);
  c.fill([](double x, double y) { return onSheet(x, y) && onSheet(x - 1, y) && onSheet(x + 1, y) && onSheet(x, y - 1) && onSheet(x, y + 1); },
         kPaper);
  // The folded corner.
  c.fill([](double x, double y) { return x >= kSheetRight - kFold && y < kSheetTop + kFold && (x - (kSheetRight - kFold)) <= (y - kSheetTop); },
         kPaperShade);
  c.line(kSheetRight - kFold, kSheetTop, kSheetRight - kFold, kSheetTop + kFold, 1, kOutline);
  c.line(kSheetRight - kFold, kSheetTop + kFold, kSheetRight, kSheetTop + kFold, 1, kOutline);
}

using Content = std::function<void(Canvas&)>;

void grayContent(Canvas& c) {
  c.fill([](double x, double y) { return x >= 9 && x < 23 && y >= 10 && y < 26; },
         [](double x, double y) { const double v = 0.15 + 0.75 * (x - 9) / 14 * (0.6 + 0.4 * (26 - y) / 16); return Colour{v, v, v}; });
}

void blackWhiteContent(Canvas& c) {
  for (int row = 0; row < 6; ++row) {
    const double y = 11 + row * 3;
    c.rect(9, y, row % 3 == 2 ? 17 : 23, y + 1.5, kInk);
  }
}

void halftoneContent(Canvas& c) {
  for (int gy = 0; gy < 5; ++gy) {
    for (int gx = 0; gx < 5; ++gx) {
      const double x = 10 + gx * 3, y = 11 + gy * 3;
      const double d = std::hypot(x - 16, y - 17);
      c.disc(x, y, std::max(0.4, 1.6 - d / 6), kInk);
    }
  }
}

void colourContent(Canvas& c) {
  c.fill([](double x, double y) { return x >= 9 && x < 23 && y >= 10 && y < 26; },
         [](double, double y) { return y < 19 ? mix(Colour{0.35, 0.6, 0.95}, Colour{0.8, 0.9, 1.0}, (y - 10) / 9) : Colour{0.30, 0.65, 0.25}; });
  c.disc(19.5, 13.5, 2.2, Colour{1.0, 0.8, 0.2});
  c.fill([](double x, double y) { return x >= 9 && x < 23 && y >= 17 && y < 26 && y > 17 + 2 * std::abs(x - 13) * 0.6; }, Colour{0.55, 0.40, 0.30});
  c.rect(15, 21, 19, 25, Colour{0.85, 0.2, 0.15});
}

Canvas modeIcon(const Content& content, bool highlighted) {
  Canvas c(32, 32);
  drawSheet(c, highlighted);
  content(c);
  return c;
}

// Paper sizes: three sheets of falling size, front to back.
Canvas paperSizesIcon() {
  Canvas c(32, 32);
  const double sheets[3][4] = {{2, 2, 22, 28}, {8, 8, 26, 30}, {15, 15, 30, 31}};
  for (const auto& s : sheets) {
    c.rect(s[0] + 1, s[1] + 1, s[2] + 1, s[3] + 1, Colour{0, 0, 0, 0.25});
    c.rect(s[0], s[1], s[2], s[3], kOutline);
    c.rect(s[0] + 1, s[1] + 1, s[2] - 1, s[3] - 1, kPaper);
  }
  c.line(17, 20, 28, 20, 1, kHighlight);
  c.line(17, 20, 19, 18.5, 1, kHighlight);
  c.line(28, 20, 26, 18.5, 1, kHighlight);
  return c;
}

// Halftone patterns: a screen of dots growing from light to dark.
Canvas patternsIcon() {
  Canvas c(32, 32);
  c.rect(2, 2, 30, 30, kOutline);
  c.rect(3, 3, 29, 29, kPaper);
  for (int gy = 0; gy < 6; ++gy) {
    for (int gx = 0; gx < 6; ++gx) c.disc(5.5 + gx * 4.2, 5.5 + gy * 4.2, 0.5 + (gx + gy) * 0.2, kInk);
  }
  return c;
}

// Scanning modes: a colour and a gray half of one picture.
Canvas modesIcon() {
  Canvas c(32, 32);
  c.disc(12, 12, 8, Colour{0.90, 0.20, 0.20, 0.85});
  c.disc(20, 12, 8, Colour{0.20, 0.75, 0.25, 0.85});
  c.disc(16, 19, 8, Colour{0.20, 0.40, 0.95, 0.85});
  c.rect(4, 24, 28, 30, kOutline);
  c.fill([](double x, double y) { return x >= 5 && x < 27 && y >= 25 && y < 29; },
         [](double x, double) { const double v = (x - 5) / 22; return Colour{v, v, v}; });
  return c;
}

struct Drawn {
  int id;
  Canvas canvas;
  bool gray = false;
};

void writeTable(std::ofstream& out, const Drawn& picture) {
  const std::vector<std::uint32_t> pixels = picture.canvas.argb(picture.gray);
  out << "constexpr std::uint32_t kPicture" << picture.id << "[] = {";
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    char word[16];
    std::snprintf(word, sizeof word, "0x%08x,", pixels[i]);
    out << (i % 8 == 0 ? "\n    " : " ") << word;
  }
  out << "\n};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pagepictures OUTPUT.cpp\n");
    return 2;
  }
  Canvas photo(77, 58);
  drawLandscape(photo, 1.0);
  const std::vector<Drawn> pictures{
      {139, modeIcon(blackWhiteContent, false)}, {140, modeIcon(halftoneContent, false)},
      {141, modeIcon(grayContent, false)},       {142, modeIcon(colourContent, false)},
      {143, paperSizesIcon()},                   {144, patternsIcon()},
      {145, modesIcon()},                        {146, modeIcon(blackWhiteContent, true)},
      {147, modeIcon(colourContent, true)},      {148, modeIcon(grayContent, true)},
      {149, modeIcon(halftoneContent, true)},    {152, photo},
      {154, photo, true},
  };
  std::ofstream out(argv[1], std::ios::trunc);
  out << "// Drawn by pagepictures; do not edit.\n#include <array>\n\n"
         "#include \"resources/pagepictures/page_pictures.h\"\n\nnamespace pelvane::pictures {\n\nnamespace {\n\n";
  for (const Drawn& picture : pictures) writeTable(out, picture);
  out << "constexpr std::array<Picture, " << pictures.size() << "> kPictures{{\n";
  for (const Drawn& picture : pictures) {
    out << "    {" << picture.id << ", " << picture.canvas.width() << ", " << picture.canvas.height() << ", kPicture"
        << picture.id << "},\n";
  }
  out << "}};\n\n}  // namespace\n\nstd::span<const Picture> all() { return kPictures; }\n\n}  // namespace pelvane::pictures\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "pagepictures: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
