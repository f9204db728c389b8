/*
 * Paints the desk's icon with QPainter onto a transparent square image of any side, and gathers it
 * at several sizes into one QIcon. All drawing happens in a 64-unit square scaled to the requested
 * side, so each size shows the same picture.
 */
#include "icon.h"

#include <QPainter>
#include <QPainterPath>

namespace desk {

namespace {

constexpr int kIconSides[] = {16, 32, 48, 64, 128, 256};

}  // namespace

QImage drawDeskIcon(int side) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // From here on a unit is side/64 pixels: a quarter pixel at 16, four pixels at 256.
  painter.scale(side / 64.0, side / 64.0);

  // The page, standing up out of the scanner.
  painter.setPen(QPen(QColor(0x55, 0x5F, 0x6B), 1.5));
  painter.setBrush(QColor(0xFD, 0xFD, 0xFB));
  painter.drawRect(QRectF(16, 4, 32, 40));
  painter.setPen(QPen(QColor(0x4A, 0x7B, 0xC8), 2.5, Qt::SolidLine, Qt::RoundCap));
  for (int line = 0; line < 4; ++line) painter.drawLine(QPointF(21, 13 + 7 * line), QPointF(line == 3 ? 34 : 43, 13 + 7 * line));

  // The scanner's body with its feed slot and light.
  QPainterPath body;
  // The body spans y 34 to 58 and is drawn after the page (y 4 to 44), so it covers the page's
  // foot.
  body.addRoundedRect(QRectF(4, 34, 56, 24), 6, 6);
  painter.setPen(QPen(QColor(0x2E, 0x34, 0x3B), 1.5));
  painter.setBrush(QColor(0x6C, 0x77, 0x84));
  painter.drawPath(body);
  painter.setBrush(QColor(0x2E, 0x34, 0x3B));
  painter.drawRect(QRectF(12, 38, 40, 4));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x7C, 0xE0, 0x7A));
  painter.drawEllipse(QPointF(50, 50), 3, 3);
  return image;
}

QIcon deskIcon() {
  QIcon icon;
  // One pixmap per listed side lets Qt pick a painted size instead of scaling a single one.
  for (int side : kIconSides) icon.addPixmap(QPixmap::fromImage(drawDeskIcon(side)));
  return icon;
}

}  // namespace desk
