/*
 * Draws the desk's command icons as vector shapes on a 24-by-24 grid and bundles them into QIcons.
 * kCommandIcons maps each command name to a freedesktop theme name and a drawing function, and
 * iconOf finds an entry by linear search. drawCommandIcon scales the painter by side/24, so each
 * drawing's coordinates fill any side. commandIcon renders the drawing at every side in
 * kIconSides, then prefers the theme's icon of that name, with the drawing as the fallback. The
 * helpers sheet, arrowHead, turnArrow and hookArrow draw the shapes several icons share.
 */
#include "tool_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace desk {

namespace {

// The sizes at which each QIcon gets a pixmap of its own drawing.
constexpr int kIconSides[] = {16, 22, 24, 32, 48};
const QColor kInk(0x3B, 0x42, 0x52);
const QColor kPaper(0xFD, 0xFD, 0xFB);
const QColor kAccent(0x3A, 0x6E, 0xC0);
const QColor kDanger(0xC0, 0x3A, 0x3A);

using Drawing = void (*)(QPainter&);

// Widths are in grid units; at side 16, a 1.6 pen is about 1.07 pixels wide.
QPen ink(double width = 1.6) { return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }
QPen accent(double width = 2.0) { return QPen(kAccent, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A sheet with a folded corner, its top left at (x, y).
void sheet(QPainter& p, double x, double y, double w, double h) {
  // The fold cuts 4 units off the top right: sheet(5, 2, 14, 19) stops its top edge at x 15 and
  // starts its right edge at y 6.
  QPainterPath page;
  page.moveTo(x, y);
  page.lineTo(x + w - 4, y);
  page.lineTo(x + w, y + 4);
  page.lineTo(x + w, y + h);
  page.lineTo(x, y + h);
  page.closeSubpath();
  p.setPen(ink());
  p.setBrush(kPaper);
  p.drawPath(page);
}

// An arrow head at `tip`, pointing along (dx, dy).
void arrowHead(QPainter& p, QPointF tip, double dx, double dy) {
  // The head reaches 3.5 units back from the tip and 3 to each side. For (1, 0) at (22.5, 13), the
  // corners fall at (19, 10) and (19, 16).
  const QPointF back(-dx * 3.5, -dy * 3.5);
  const QPointF side(-dy * 3.0, dx * 3.0);
  // The head is filled in the pen's colour; the brush stays set for whatever is drawn after it.
  p.setBrush(p.pen().color());
  p.drawPolygon(QPolygonF({tip, tip + back + side, tip + back - side}));
}

// Three quarters of a turn round the page's middle, the head at the top: on the
// left for a turn to the left (against the clock), on the right for one to the right.
void turnArrow(QPainter& p, bool toTheLeft) {
  p.setPen(accent());
  p.setBrush(Qt::NoBrush);
  const QRectF circle(4, 4, 16, 16);
  // Qt measures arc angles in sixteenths of a degree, counter-clockwise from three o'clock, hence
  // the factor 16.
  p.drawArc(circle, (toTheLeft ? 200 : -20) * 16, (toTheLeft ? -250 : 250) * 16);
  if (toTheLeft)
    arrowHead(p, QPointF(4.6, 9.0), -0.35, 0.94);
  else
    arrowHead(p, QPointF(19.4, 9.0), 0.35, 0.94);
}

void drawNew(QPainter& p) {
  sheet(p, 5, 2, 14, 19);
  p.setPen(accent(2.2));
  p.drawLine(QPointF(15, 15), QPointF(22, 15));
  p.drawLine(QPointF(18.5, 11.5), QPointF(18.5, 18.5));
}

void drawOpen(QPainter& p) {
  p.setPen(ink());
  p.setBrush(QColor(0xE8, 0xC8, 0x6A));
  QPainterPath folder;
  folder.moveTo(2, 6);
  folder.lineTo(9, 6);
  folder.lineTo(11, 8);
  folder.lineTo(21, 8);
  folder.lineTo(21, 20);
  folder.lineTo(2, 20);
  folder.closeSubpath();
  p.drawPath(folder);
  p.setBrush(QColor(0xF4, 0xDC, 0x8E));
  p.drawPolygon(QPolygonF({QPointF(2, 20), QPointF(5, 11), QPointF(23, 11), QPointF(21, 20)}));
}

void drawExport(QPainter& p) {
  sheet(p, 3, 2, 13, 19);
  p.setPen(accent(2.2));
  p.drawLine(QPointF(10, 13), QPointF(19, 13));
  arrowHead(p, QPointF(22.5, 13), 1, 0);
}

void drawScan(QPainter& p) {
  sheet(p, 7, 1, 10, 12);
  // The sheet is drawn first so the scanner's body at y 11 covers its lower edge.
  p.setPen(QPen(kAccent, 1.4, Qt::SolidLine, Qt::RoundCap));
  for (double y : {5.0, 8.0}) p.drawLine(QPointF(9.5, y), QPointF(14.5, y));
  p.setPen(ink());
  p.setBrush(QColor(0x6C, 0x77, 0x84));
  p.drawRoundedRect(QRectF(2, 11, 20, 10), 2.5, 2.5);
  p.setBrush(kInk);
  p.drawRect(QRectF(5, 13, 14, 1.5));
  // No pen, so the green lamp has no outline.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x7C, 0xE0, 0x7A));
  p.drawEllipse(QPointF(18.5, 18), 1.4, 1.4);
}

void drawSettings(QPainter& p) {
  // The slider in each row i sits at height rows[i], with its knob at x knobs[i].
  const double rows[] = {6, 12, 18};
  const double knobs[] = {15, 8, 13};
  for (int i = 0; i < 3; ++i) {
    // The line's pen is set again on each pass because the knob's pen replaced it.
    p.setPen(ink(1.8));
    p.drawLine(QPointF(3, rows[i]), QPointF(21, rows[i]));
    p.setPen(ink(1.4));
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(knobs[i], rows[i]), 2.6, 2.6);
  }
}

void drawRotateLeft(QPainter& p) { turnArrow(p, true); }
void drawRotateRight(QPainter& p) { turnArrow(p, false); }

void drawDeskew(QPainter& p) {
  // The skewed page, and beside it the straight one it becomes.
  p.save();
  // save and restore keep the rotation to the dashed outline; the straight sheet is drawn on the
  // unturned grid.
  p.translate(9, 12);
  p.rotate(-12);
  p.setPen(QPen(kInk, 1.2, Qt::DashLine));
  p.setBrush(Qt::NoBrush);
  // The rectangle is centred on the origin, so the rotation turns it about (9, 12).
  p.drawRect(QRectF(-6, -9, 12, 18));
  p.restore();
  sheet(p, 10, 3, 11, 18);
  p.setPen(QPen(kAccent, 1.4, Qt::SolidLine, Qt::RoundCap));
  for (double y : {9.0, 12.0, 15.0}) p.drawLine(QPointF(12.5, y), QPointF(18.5, y));
}

void drawDelete(QPainter& p) {
  p.setPen(ink());
  p.setBrush(kPaper);
  p.drawRect(QRectF(6, 7, 12, 14));
  // The lid, then the handle standing on it.
  p.drawLine(QPointF(4, 6), QPointF(20, 6));
  p.drawLine(QPointF(10, 6), QPointF(10, 3.5));
  p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
  p.drawLine(QPointF(14, 3.5), QPointF(14, 6));
  p.setPen(QPen(kDanger, 1.6, Qt::SolidLine, Qt::RoundCap));
  for (double x : {9.5, 12.0, 14.5}) p.drawLine(QPointF(x, 10), QPointF(x, 18));
}

void drawFit(QPainter& p) {
  p.setPen(ink(1.2));
  p.setBrush(kPaper);
  p.drawRect(QRectF(7, 5, 10, 14));
  p.setPen(accent(1.8));
  const struct {
    QPointF from, to;
  } corners[] = {{{5, 5}, {2, 2}}, {{19, 5}, {22, 2}}, {{5, 19}, {2, 22}}, {{19, 19}, {22, 22}}};
  for (const auto& corner : corners) {
    p.drawLine(corner.from, corner.to);
    // d is a third of the corner line. For (5, 5) to (2, 2), d is (-1, -1): the head's tip sits at
    // (1.7, 1.7), pointing along about (-0.71, -0.71), near unit length.
    const QPointF d = (corner.to - corner.from) / 3.0;
    arrowHead(p, corner.to + d * 0.3, d.x() / 1.4, d.y() / 1.4);
  }
}

void drawActualSize(QPainter& p) {
  p.setPen(ink(1.2));
  p.setBrush(kPaper);
  p.drawRect(QRectF(2, 4, 20, 16));
  QFont font = p.font();
  // The size is in grid units and scales with the painter: about 7.3 pixels at side 16.
  font.setPixelSize(11);
  font.setBold(true);
  p.setFont(font);
  p.setPen(kAccent);
  p.drawText(QRectF(2, 4, 20, 16), Qt::AlignCenter, QStringLiteral("1:1"));
}

// A hook-shaped arrow going back (undo) or on (redo).
void hookArrow(QPainter& p, bool back) {
  p.save();
  if (!back) {
    // Redo is undo mirrored: x becomes 24 - x, so the head's tip at 3.5 lands at 20.5.
    p.translate(24, 0);
    p.scale(-1, 1);
  }
  p.setPen(accent(2.2));
  p.setBrush(Qt::NoBrush);
  QPainterPath hook;
  hook.moveTo(7, 9);
  hook.lineTo(14, 9);
  // The curve turns the top stroke at y 9 round to the bottom one at y 20.
  hook.cubicTo(22, 9, 22, 20, 14, 20);
  hook.lineTo(10, 20);
  p.drawPath(hook);
  arrowHead(p, QPointF(3.5, 9), -1, 0);
  p.restore();
}

void drawUndo(QPainter& p) { hookArrow(p, true); }
void drawRedo(QPainter& p) { hookArrow(p, false); }

struct CommandIcon {
  const char* command;
  // nullptr where no theme name is used; commandIcon then gives only the drawing.
  const char* themeName;  // freedesktop icon naming
  Drawing draw;
};

constexpr CommandIcon kCommandIcons[] = {
    {"new", "document-new", drawNew},
    {"open", "document-open", drawOpen},
    {"export", "document-export", drawExport},
    {"scan", "scanner", drawScan},
    {"settings", "preferences-system", drawSettings},
    {"rotateLeft", "object-rotate-left", drawRotateLeft},
    {"rotateRight", "object-rotate-right", drawRotateRight},
    {"deskew", nullptr, drawDeskew},
    {"delete", "edit-delete", drawDelete},
    {"fit", "zoom-fit-best", drawFit},
    {"actualSize", "zoom-original", drawActualSize},
    {"undo", "edit-undo", drawUndo},
    {"redo", "edit-redo", drawRedo},
};

const CommandIcon* iconOf(const QString& name) {
  // The name must match exactly, case included.
  for (const CommandIcon& icon : kCommandIcons)
    if (name == QLatin1String(icon.command)) return &icon;
  return nullptr;
}

}  // namespace

QImage drawCommandIcon(const QString& name, int side) {
  const CommandIcon* icon = iconOf(name);
  if (!icon) return {};
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  // Filled transparent, so what no drawing touches stays see-through.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Maps the 24-unit grid onto side pixels: at 48, every coordinate doubles.
  painter.scale(side / 24.0, side / 24.0);
  icon->draw(painter);
  return image;
}

QIcon commandIcon(const QString& name) {
  const CommandIcon* icon = iconOf(name);
  if (!icon) return {};
  QIcon own;
  for (int side : kIconSides) own.addPixmap(QPixmap::fromImage(drawCommandIcon(name, side)));
  if (!icon->themeName) return own;
  // fromTheme returns own when the theme has no icon of that name.
  return QIcon::fromTheme(QString::fromLatin1(icon->themeName), own);
}

}  // namespace desk
