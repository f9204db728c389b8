/*
 * Draws the tool-bar images in code, each a simple line glyph painted with QPainter. The scan and
 * mode bars get 44×44 captioned images: a 24×24 glyph on top and a 10-pixel caption below it. Any
 * other bitmap id yields 16×15 glyph-only images from the small list. toolBarImage picks the table
 * by bitmap id and the entry by index, and toolBarImageSize reports the matching size.
 */
#include "ui/toolbar_images.h"

#include <QPainter>
#include <QPainterPath>
#include <array>

namespace pelvane::ui {

namespace {

enum class Glyph { Scanner, Target, Eye, Magnifier, Selection, Dropper, RulerMarks, TurnLeft, TurnRight, Arrows };

// A small bar's image index selects its glyph in this order.
constexpr std::array<Glyph, 10> kSmallGlyphs{Glyph::Scanner,    Glyph::Target,   Glyph::Eye,       Glyph::Magnifier,
                                             Glyph::Selection,  Glyph::Dropper,  Glyph::RulerMarks, Glyph::TurnLeft,
                                             Glyph::TurnRight, Glyph::Arrows};

struct CaptionedImage {
  Glyph glyph;
  const char* caption;
};

constexpr std::array<CaptionedImage, 3> kScanBar{{{Glyph::Scanner, "Scan"},
                                                  {Glyph::Target, "Calibrate"},
                                                  {Glyph::Eye, "Preview"}}};
constexpr std::array<CaptionedImage, 2> kModeBar{{{Glyph::Magnifier, "Zoom"}, {Glyph::Selection, "Select"}}};

// Draws `glyph` into `box`, in lines of the painter's pen.
void drawGlyph(QPainter& p, Glyph glyph, const QRectF& box) {
  // Every coordinate is a fraction of the box, so one glyph scales to both the 24×24 and the 13×12
  // box.
  const qreal w = box.width(), h = box.height(), x = box.x(), y = box.y();
  switch (glyph) {
    case Glyph::Scanner:
      p.drawRect(QRectF(x + w * 0.1, y + h * 0.35, w * 0.8, h * 0.45));
      p.drawLine(QPointF(x + w * 0.25, y + h * 0.35), QPointF(x + w * 0.35, y + h * 0.1));
      p.drawLine(QPointF(x + w * 0.35, y + h * 0.1), QPointF(x + w * 0.75, y + h * 0.1));
      p.drawLine(QPointF(x + w * 0.75, y + h * 0.1), QPointF(x + w * 0.75, y + h * 0.35));
      break;
    case Glyph::Target:
      p.drawEllipse(box.adjusted(w * 0.15, h * 0.15, -w * 0.15, -h * 0.15));
      p.drawLine(QPointF(x + w / 2, y), QPointF(x + w / 2, y + h));
      p.drawLine(QPointF(x, y + h / 2), QPointF(x + w, y + h / 2));
      break;
    case Glyph::Eye: {
      QPainterPath eye;
      eye.moveTo(x, y + h / 2);
      eye.quadTo(x + w / 2, y, x + w, y + h / 2);
      eye.quadTo(x + w / 2, y + h, x, y + h / 2);
      p.drawPath(eye);
      p.drawEllipse(QPointF(x + w / 2, y + h / 2), w * 0.15, h * 0.15);
      break;
    }
    case Glyph::Magnifier:
      p.drawEllipse(QRectF(x + w * 0.1, y + h * 0.1, w * 0.55, h * 0.55));
      p.drawLine(QPointF(x + w * 0.58, y + h * 0.58), QPointF(x + w * 0.9, y + h * 0.9));
      p.drawLine(QPointF(x + w * 0.25, y + h * 0.375), QPointF(x + w * 0.5, y + h * 0.375));
      p.drawLine(QPointF(x + w * 0.375, y + h * 0.25), QPointF(x + w * 0.375, y + h * 0.5));
      break;
    case Glyph::Selection: {
      QPen dashed = p.pen();
      dashed.setStyle(Qt::DotLine);
      // save and restore keep the dotted pen from reaching later drawing.
      p.save();
      p.setPen(dashed);
      p.drawRect(box.adjusted(w * 0.12, h * 0.12, -w * 0.12, -h * 0.12));
      p.restore();
      break;
    }
    case Glyph::Dropper:
      p.drawLine(QPointF(x + w * 0.15, y + h * 0.85), QPointF(x + w * 0.65, y + h * 0.35));
      p.drawEllipse(QRectF(x + w * 0.55, y + h * 0.1, w * 0.35, h * 0.35));
      break;
    case Glyph::RulerMarks:
      p.drawRect(QRectF(x, y + h * 0.3, w, h * 0.4));
      // Ticks sit at the quarters; for a box 24 wide they fall at 6, 12 and 18.
      for (int i = 1; i < 4; ++i) p.drawLine(QPointF(x + w * i / 4, y + h * 0.3), QPointF(x + w * i / 4, y + h * 0.5));
      break;
    case Glyph::TurnLeft:
    case Glyph::TurnRight: {
      const bool left = glyph == Glyph::TurnLeft;
      // Qt angles are in sixteenths of a degree: the left turn starts at 3 o'clock and the right
      // turn at 9 o'clock, each sweeping 270° counter-clockwise.
      p.drawArc(box.adjusted(w * 0.15, h * 0.15, -w * 0.15, -h * 0.15), left ? 0 : 180 * 16, 270 * 16);
      break;
    }
    case Glyph::Arrows:
      p.drawLine(QPointF(x, y + h / 2), QPointF(x + w, y + h / 2));
      p.drawLine(QPointF(x, y + h / 2), QPointF(x + w * 0.3, y + h * 0.2));
      p.drawLine(QPointF(x + w, y + h / 2), QPointF(x + w * 0.7, y + h * 0.8));
      break;
  }
}

QPixmap captioned(const CaptionedImage& image) {
  QPixmap pixmap(44, 44);
  // The fill is transparent, so the tool bar's background shows around the glyph.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 0, 128), 2));
  // The glyph spans x 10 to 34, centred in the 44-pixel width, and the caption gets the row from y
  // 29 to 43.
  drawGlyph(p, image.glyph, QRectF(10, 3, 24, 24));
  QFont font = p.font();
  font.setPixelSize(10);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(QRect(0, 29, 44, 14), Qt::AlignCenter, QString::fromLatin1(image.caption));
  return pixmap;
}

QPixmap small(Glyph glyph) {
  QPixmap pixmap(16, 15);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 0, 128), 1.2));
  drawGlyph(p, glyph, QRectF(1.5, 1.5, 13, 12));
  return pixmap;
}

}  // namespace

QPixmap toolBarImage(int bitmap, int index) {
  switch (bitmap) {
    // at() throws std::out_of_range on an index outside the table.
    case kScanBarBitmap: return captioned(kScanBar.at(static_cast<std::size_t>(index)));
    case kModeBarBitmap: return captioned(kModeBar.at(static_cast<std::size_t>(index)));
    default: return small(kSmallGlyphs.at(static_cast<std::size_t>(index)));
  }
}

// Only kSmallBarBitmap reports 16×15; every other id reports 44×44.
QSize toolBarImageSize(int bitmap) { return bitmap == kSmallBarBitmap ? QSize(16, 15) : QSize(44, 44); }

}  // namespace pelvane::ui
