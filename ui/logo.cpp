/*
 * Draws the host logo at run time into a 150 by 44 image with alpha: a filled wing curve and a
 * spire triangle, then the name in bold italic 20-pixel text, vertically centred to the right of x
 * 44.
 */
#include "ui/logo.h"

#include <QPainter>
#include <QPainterPath>

namespace pelvane::ui {

namespace {

constexpr QSize kLogoSize{150, 44};

}  // namespace

QImage hostLogo() {
  QImage logo(kLogoSize, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so this fill gives the transparent background.
  logo.fill(Qt::transparent);
  QPainter p(&logo);
  p.setRenderHint(QPainter::Antialiasing);
  // A lark's wing over a spire, then the name.
  QPainterPath wing;
  wing.moveTo(4, 30);
  wing.cubicTo(14, 6, 30, 4, 40, 14);
  wing.cubicTo(28, 12, 18, 18, 4, 30);
  p.fillPath(wing, QColor(40, 90, 160));
  QPainterPath spire;
  spire.moveTo(22, 40);
  spire.lineTo(26, 18);
  spire.lineTo(30, 40);
  spire.closeSubpath();
  p.fillPath(spire, QColor(200, 120, 30));
  QFont font = p.font();
  font.setPixelSize(20);
  font.setBold(true);
  font.setItalic(true);
  p.setFont(font);
  p.setPen(QColor(40, 90, 160));
  p.drawText(QRect(44, 0, kLogoSize.width() - 44, kLogoSize.height()), Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral("Larkspire"));
  return logo;
}

}  // namespace pelvane::ui
