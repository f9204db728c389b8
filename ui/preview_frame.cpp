/*
 * Shows the preview picture in a scroll area, with a grid and a dotted scan-area rectangle on top.
 * The mouse can zoom, drag out a new scan area, pick a paper size from a menu or read a colour,
 * depending on the mode. Drawing goes through an offscreen image sized by Place: Render fills it,
 * and paintEvent copies it and adds the rectangle. view_ holds zoom and scroll, and updateRulers
 * shares it with the rulers. A drag writes the area straight into the sheet's current settings,
 * then emits scanAreaChanged so the pages follow.
 */
#include "ui/preview_frame.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "sheets/sheet_engine.h"
#include "sheets/sheets.h"
#include "resources/strings.h"
#include "ui/control_id.h"
#include "ui/text.h"

namespace pelvane::ui {

namespace {

// Texts for showCodingError when a redraw kind or mode is not one the frame handles.
constexpr std::string_view kBadRedrawKind = "cpvframe - Redraw 001";
constexpr std::string_view kBadMode = "cpvframe: #9606271803";
constexpr std::string_view kBadModeOnLeftButton = "error in Cpvframpe::OnLButtonDown()";
constexpr std::string_view kBadModeOnRightButton = "pelvane::cpvframe: 9607030831";
constexpr std::string_view kBadModeOnMove = "cpvframe # 9606281219";

const QColor kGridColour(224, 224, 224);
const QColor kEdgeShadow(128, 128, 128);
const QColor kRulerFace(192, 192, 192);

// The zoom cursor (resource 132): a magnifier with a plus, hot spot at its centre.
QCursor zoomCursor() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 2));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(14, 14), 9, 9);
  p.drawLine(QPointF(21, 21), QPointF(29, 29));
  p.drawLine(QPointF(10, 14), QPointF(18, 14));
  p.drawLine(QPointF(14, 10), QPointF(14, 18));
  return QCursor(pixmap, 14, 14);
}

// The colour cursor (resource 133): an eyedropper whose tip is the hot spot.
QCursor colourCursor() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 2));
  p.drawLine(QPointF(1, 12), QPointF(9, 4));
  p.setBrush(Qt::black);
  p.drawEllipse(QPointF(11, 2.5), 3, 2.5);
  return QCursor(pixmap, 1, 12);
}

// Keeps the order of the table, so pixel index n takes entry n.
QVector<QRgb> colourTableOf(const ColourTable& colours) {
  QVector<QRgb> table;
  table.reserve(static_cast<qsizetype>(colours.size()));
  for (const Rgb& c : colours) table.push_back(qRgb(c.red, c.green, c.blue));
  return table;
}

}  // namespace

Ruler::Ruler(int id, QWidget* parent) : QLabel(parent) { setControlId(this, id); }

// Keeps its own copy of the view and repaints.
void Ruler::setView(bool unitIsInch, const PreviewView& view) {
  unitIsInch_ = unitIsInch;
  view_ = view;
  update();
}

void Ruler::paintEvent(QPaintEvent*) {
  // A ruler wider than tall is horizontal. For example, 200 by 20 gives a length of 200 and a
  // thickness of 20.
  const bool horizontal = width() > height();
  const int length = horizontal ? width() : height();
  const int thickness = horizontal ? height() : width();
  QPainter p(this);
  p.fillRect(rect(), kRulerFace);
  p.setPen(Qt::black);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  QFont font = p.font();
  font.setPixelSize(9);
  p.setFont(font);
  // The view's scroll offset on this axis moves the ticks along with the picture.
  const int offset = horizontal ? view_.scrollX : view_.scrollY;
  for (const RulerTick& tick : rulerTicks(unitIsInch_, horizontal, length, thickness, offset, view_.zoom)) {
    if (horizontal)
      p.drawLine(tick.position, tick.from, tick.position, thickness - 1);
    else
      p.drawLine(tick.from, tick.position, thickness - 1, tick.position);
    if (!tick.label) continue;
    // "%2d" pads one-digit labels to two characters.
    const QString text = QString::asprintf("%2d", *tick.label);
    if (horizontal)
      p.drawText(QRect(tick.position + 1, 1, 14, thickness / 2), Qt::AlignLeft | Qt::AlignTop, text);
    else
      p.drawText(QRect(1, tick.position + 1, thickness / 2 + 2, 12), Qt::AlignLeft | Qt::AlignTop, text);
  }
}

cpvframe::cpvframe(QWidget* parent)
    : QAbstractScrollArea(parent), pictureFiles_{sheet::previewFile(), sheet::defaultPreviewPicture()} {
  setControlId(this, kPreviewWindow);
  setWindowTitle(QStringLiteral("pvfm"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
    bar->setSingleStep(1);
    bar->setPageStep(kScrollPageStep);
    bar->setTracking(false);  // the thumb counts when it is let go
  }
  // Tracking on the viewport delivers mouse moves with no button held, which colour mode needs.
  viewport()->setMouseTracking(true);
  LoadPicture();
  // Both scroll ranges start at zero.
  setScrollBars({}, 0, 0);
}

void cpvframe::Attach(const PreviewCompanions& companions) {
  // Each companion may be null; every use below checks first.
  companions_ = companions;
  updateRulers();
}

void cpvframe::Place(int x, int y, int width, int height) {
  setGeometry(x, y, width, height);
  client_ = QSize(width, height);
  // Dropping the offscreen image makes the next paint create one at the new client size.
  offscreen_ = QImage();
}

void cpvframe::SetMode(int mode) {
  switch (mode) {
    case kZoomMode: viewport()->setCursor(zoomCursor()); break;
    case kSelectMode:
      viewport()->setCursor(Qt::ArrowCursor);
      // Select mode sets mode_ itself, before the return that skips the assignment below. It then
      // forces zoom to 2 and asks Zoom to step down once.
      mode_ = mode;
      view_.zoom = 2;
      Zoom(-1);
      return;
    case kColourMode: viewport()->setCursor(colourCursor()); break;
    // An unknown mode keeps the current mode and cursor.
    default: showCodingError(kBadMode); return;
  }
  mode_ = mode;
}

void cpvframe::SetUnit(int unitIsInch) {
  unitIsInch_ = unitIsInch != 0;
  if (companions_.unitLabel)
    companions_.unitLabel->setText(unitIsInch_ ? QStringLiteral(" In") : QStringLiteral("Cm"));
  updateRulers();
  UpdateTexts();
}

void cpvframe::Redraw(int kind) {
  // redrawSteps turns the kind into the steps to run, or nothing for an unknown kind.
  const std::optional<RedrawSteps> steps = redrawSteps(kind);
  if (!steps) {
    showCodingError(kBadRedrawKind);
    return;
  }
  if (steps->reload) {
    // A reload resets zoom and scroll to their defaults, so the scroll bars and rulers start over
    // as well.
    view_ = {};
    LoadPicture();
    setScrollBars({}, 0, 0);
    updateRulers();
  }
  if (steps->updateTexts) UpdateTexts();
  // Render runs before the repaint request, so the viewport copies a current image.
  if (steps->render) Render();
  if (steps->repaint) viewport()->update();
}

void cpvframe::Zoom(int delta) {
  const std::optional<ZoomedView> zoomed = zoomView(picture_ ? &*picture_ : nullptr, view_, delta);
  // When zoomView returns nothing, the view, bars and image stay as they are.
  if (!zoomed) return;
  view_ = zoomed->view;
  setScrollBars(zoomed->ranges, zoomed->horizontalPosition, zoomed->verticalPosition);
  updateRulers();
  Render();
  viewport()->update();
}

void cpvframe::choosePaperSize(int command) {
  // Command ids count up from kPaperSizeCommandBase, so base plus 2 selects preset 2.
  sheet::setPaperSize(command - kPaperSizeCommandBase);
  Redraw(RedrawKind::ScanArea);
  emit scanAreaChanged();
}

void cpvframe::LoadPicture() {
  picture_ = loadPreviewPicture(pictureFiles_);
}

void cpvframe::Render() {
  // Does nothing until paintEvent has made an offscreen image for a non-empty client.
  if (offscreen_.isNull()) return;
  const int cw = client_.width();
  const int ch = client_.height();
  const QWidget* sheet = parentWidget();
  offscreen_.fill(sheet ? sheet->palette().color(QPalette::Window) : palette().color(QPalette::Window));
  QPainter p(&offscreen_);
  RenderRect drawn;
  if (picture_) {
    const ScanSettings& settings = sheet::currentSettings();
    // When previewColours gives no table, the colours_ from the last render are reused.
    if (std::optional<ColourTable> colours = previewColours(settings, picture_->colours, sheet::toneMap))
      colours_ = *colours;
    drawn = renderRect(picture_->width, picture_->height, picture_->xres, view_, cw, ch);
    const std::vector<std::uint8_t>& pixels =
        settings.scanMode == kModeTrueColour ? picture_->pixels : picture_->grayPixels;
    // The pixels are wrapped with one byte per pixel and rows as wide as the picture.
    QImage source(pixels.data(), picture_->width, picture_->height, picture_->width, QImage::Format_Indexed8);
    source.setColorTable(colourTableOf(colours_));
    p.drawImage(QRect(0, 0, drawn.destW, drawn.destH), source,
                QRect(drawn.srcX, picture_->height - drawn.srcH, picture_->width - drawn.srcX, drawn.srcH));
  }
  p.setPen(kGridColour);
  // The grid goes over the picture.
  for (const GridLine& line : gridLines(cw, ch, drawn.destW, drawn.destH))
    p.drawLine(line.x0, line.y0, line.x1, line.y1);
  if (!picture_) drawPictureMissing(p);
  // A scroll bar at maximum 0 has nothing to scroll, so a black line and a grey shadow close off
  // that edge of the bed.
  if (verticalScrollBar()->maximum() == 0) {
    p.setPen(Qt::black);
    p.drawLine(cw - 1, 1, cw - 1, ch - 3);
    p.setPen(kEdgeShadow);
    p.drawLine(cw - 2, 1, cw - 2, ch - 3);
  }
  if (horizontalScrollBar()->maximum() == 0) {
    p.setPen(Qt::black);
    p.drawLine(1, ch - 1, cw - 3, ch - 1);
    p.setPen(kEdgeShadow);
    p.drawLine(1, ch - 2, cw - 3, ch - 2);
  }
}

// Neither the last preview nor the stand-in picture could be read: say so across
// the bed, and how to get a picture, rather than leave a bare grid.
void cpvframe::drawPictureMissing(QPainter& painter) const {
  const QString title = tableText(kPictureMissing);
  const QString hint = tableText(kPreviewPictureHint);
  QFont bold = font();
  bold.setBold(true);
  const QFontMetrics titleMetrics(bold);
  const QFontMetrics hintMetrics(font());
  const int margin = hintMetrics.height() / 2;
  // The hint wraps at the smaller of the client width less four margins and 32 average characters.
  const int textWidth = std::min(client_.width() - 4 * margin, 2 * hintMetrics.averageCharWidth() * 16);
  const QRect hintBounds = hintMetrics.boundingRect(QRect(0, 0, textWidth, client_.height()),
                                                    Qt::AlignHCenter | Qt::TextWordWrap, hint);
  const int boxWidth = std::max(titleMetrics.horizontalAdvance(title), hintBounds.width()) + 2 * margin;
  const int boxHeight = titleMetrics.height() + margin / 2 + hintBounds.height() + 2 * margin;
  QRect box(0, 0, boxWidth, boxHeight);
  // The box fits the wider of the title and the wrapped hint, plus margins, and is centred in the
  // client area.
  box.moveCenter(QRect(QPoint(0, 0), client_).center());
  painter.fillRect(box, palette().color(QPalette::Base));
  painter.setPen(kEdgeShadow);
  painter.drawRect(box.adjusted(0, 0, -1, -1));
  painter.setPen(palette().color(QPalette::Text));
  const QRect inside = box.adjusted(margin, margin, -margin, -margin);
  painter.setFont(bold);
  painter.drawText(inside, Qt::AlignHCenter | Qt::AlignTop, title);
  painter.setFont(font());
  painter.drawText(inside.adjusted(0, titleMetrics.height() + margin / 2, 0, 0),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, hint);
}

void cpvframe::paintEvent(QPaintEvent*) {
  // The offscreen image is created lazily. With an empty client there is none, and only the scan
  // rectangle is drawn.
  if (offscreen_.isNull() && !client_.isEmpty()) {
    offscreen_ = QImage(client_, QImage::Format_RGB32);
    Render();
  }
  QPainter p(viewport());
  if (!offscreen_.isNull()) p.drawImage(0, 0, offscreen_);
  // The scan rectangle is drawn on the viewport, not the offscreen image, so a drag only needs a
  // repaint, not a Render.
  const ScreenRect area = scanAreaOnScreen(sheet::currentSettings(), view_, client_.width(), client_.height());
  p.setPen(QPen(QColor(255, 0, 0), 1, Qt::DotLine));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRect(QPoint(area.left, area.top), QPoint(area.right, area.bottom)));
}

void cpvframe::mousePressEvent(QMouseEvent* event) {
  const bool left = event->button() == Qt::LeftButton;
  // Only the left and right buttons do anything.
  if (!left && event->button() != Qt::RightButton) return;
  switch (mode_) {
    // In zoom mode the left button zooms in and the right zooms out.
    case kZoomMode: Zoom(left ? +1 : -1); break;
    case kSelectMode:
      if (!left) {
        showPaperSizeMenu(event->globalPosition().toPoint());
        break;
      }
      // Grabbing the mouse brings the release here even outside the viewport. The area in force is
      // saved so a refused drag can restore it.
      viewport()->grabMouse();
      dragging_ = true;
      {
        const ScanSettings& s = sheet::currentSettings();
        savedArea_ = {s.top, s.left, s.bottom, s.right};
      }
      dragStart_ = dragEnd_ = event->position().toPoint();
      break;
    case kColourMode: break;
    default: showCodingError(left ? kBadModeOnLeftButton : kBadModeOnRightButton); break;
  }
}

void cpvframe::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click adds one more zoom step to the one its press already made.
  if (mode_ == kZoomMode && event->button() == Qt::LeftButton) Zoom(+1);
  if (mode_ == kZoomMode && event->button() == Qt::RightButton) Zoom(-1);
  QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void cpvframe::mouseMoveEvent(QMouseEvent* event) {
  switch (mode_) {
    case kZoomMode: break;
    case kSelectMode:
      if (!dragging_) break;
      // While dragging, the area in the settings is rewritten on every move.
      dragEnd_ = event->position().toPoint();
      areaFromDrag();
      viewport()->update();
      break;
    // Colour mode reads the pixel under the pointer on every move.
    case kColourMode: readColour(event->position().toPoint()); break;
    default: showCodingError(kBadModeOnMove); break;
  }
}

void cpvframe::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  dragEnd_ = event->position().toPoint();
  viewport()->releaseMouse();
  areaFromDrag();
  ScanSettings& s = sheet::currentSettings();
  // A refused area brings back the area saved at the press and sets scanSize to 0. The change is
  // signalled either way.
  if (areaRefused({s.top, s.left, s.bottom, s.right})) {
    s.scanSize = 0;
    s.top = savedArea_.top, s.left = savedArea_.left, s.bottom = savedArea_.bottom, s.right = savedArea_.right;
  }
  emit scanAreaChanged();
  dragStart_ = dragEnd_ = QPoint();
  UpdateTexts();
  viewport()->update();
}

void cpvframe::scrollContentsBy(int, int) {
  // Qt's deltas are ignored; the offsets are worked out again from the bars' values and the zoom.
  if (settingBars_) return;
  view_.scrollX = scrollOffset(horizontalScrollBar()->value(), view_.zoom);
  view_.scrollY = scrollOffset(verticalScrollBar()->value(), view_.zoom);
  updateRulers();
  Render();
  viewport()->update();
}

void cpvframe::UpdateTexts() {
  const AreaTexts texts = areaTexts(sheet::currentSettings(), unitIsInch_);
  // Each label is optional and skipped when null.
  if (companions_.widthLabel) companions_.widthLabel->setText(QString::fromStdString(texts.width));
  if (companions_.heightLabel) companions_.heightLabel->setText(QString::fromStdString(texts.height));
  if (companions_.imageSizeLabel) companions_.imageSizeLabel->setText(QString::fromStdString(texts.imageSize));
}

void cpvframe::updateRulers() {
  for (Ruler* ruler : {companions_.horizontalRuler, companions_.verticalRuler})
    if (ruler) ruler->setView(unitIsInch_, view_);
}

void cpvframe::setScrollBars(const ScrollRanges& ranges, int horizontal, int vertical) {
  // Setting a range can move a bar's value and call scrollContentsBy; the flag keeps those calls
  // from overwriting view_ midway.
  settingBars_ = true;
  horizontalScrollBar()->setRange(0, ranges.horizontal);
  horizontalScrollBar()->setValue(horizontal);
  verticalScrollBar()->setRange(0, ranges.vertical);
  verticalScrollBar()->setValue(vertical);
  settingBars_ = false;
}

void cpvframe::areaFromDrag() {
  // dragArea turns the two points, within the client size, into a scan area. It is written
  // straight into the current settings, where paintEvent's scanAreaOnScreen picks it up.
  const ScanArea area = dragArea(dragStart_.x(), dragStart_.y(), dragEnd_.x(), dragEnd_.y(), client_.width(),
                                 client_.height());
  ScanSettings& s = sheet::currentSettings();
  s.top = area.top, s.left = area.left, s.bottom = area.bottom, s.right = area.right;
}

void cpvframe::showPaperSizeMenu(const QPoint& globalPos) {
  QMenu menu(this);
  for (const PaperSizePreset& preset : kPaperSizePresets) {
    QAction* item = menu.addAction(fromView(preset.menuText));
    // Each action carries its preset's command; a dismissed menu chooses nothing.
    item->setData(preset.command);
  }
  if (const QAction* chosen = menu.exec(globalPos)) choosePaperSize(chosen->data().toInt());
}

void cpvframe::readColour(const QPoint& point) {
  // Reads the rendered offscreen image, so the colour comes from the preview colours or grid,
  // never from the scan rectangle. Points outside the image are ignored.
  if (offscreen_.isNull() || !offscreen_.rect().contains(point)) return;
  const QColor c = offscreen_.pixelColor(point);
  if (companions_.colourLabel)
    companions_.colourLabel->setText(QString::asprintf("R:%4d\tG:%4d\tB:%4d", c.red(), c.green(), c.blue()));
}

}  // namespace pelvane::ui
