/*
 * Shows one page in a scroll area through an inner Canvas sized to the picture at the zoom.
 * PageView owns the QImage and the zoom, and Canvas keeps a pointer to that image. Every change of
 * picture or zoom goes through applyZoom, which resizes and repaints the canvas. In fitting mode
 * the zoom is worked out again for each new picture and each resize, and any explicit zoom ends
 * that mode. Canvas also lets the user drag a rubber band over the page and reports it through
 * areaChosen in page pixels.
 */
#include "page_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QRubberBand>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace desk {

namespace {

constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 8.0;
constexpr double kZoomStep = 1.25;
constexpr int kMargin = 8;  // room around a fitted page

}  // namespace

class PageView::Canvas : public QWidget {
 public:
  // The band is a child of the canvas, so its geometry is in the same coordinates as the mouse
  // events.
  explicit Canvas(PageView* view) : QWidget(view), view_(view), band_(new QRubberBand(QRubberBand::Rectangle, this)) {}

  void chooseArea() {
    choosing_ = true;
    setCursor(Qt::CrossCursor);
    setFocus();
  }
  bool choosing() const { return choosing_; }
  void stopChoosing() {
    choosing_ = false;
    band_->hide();
    unsetCursor();
  }

  void show(const QImage* image, double zoom) {
    image_ = image;
    // Each side is rounded and is at least 1 pixel: 2550 pixels at 0.05 gives 127.5, which rounds
    // to 128.
    const QSize size = image && !image->isNull()
                           ? QSize(std::max(1, static_cast<int>(std::lround(image->width() * zoom))),
                                   std::max(1, static_cast<int>(std::lround(image->height() * zoom))))
                           : QSize(1, 1);
    // Below 100 % every pixel shown is the average of the page's pixels under it,
    // so thin strokes of black-and-white and gray pages turn gray instead of
    // dropping out, as they do when a few pixels are sampled.
    // Qt averages only pictures of whole bytes per channel, not 1-bit ones.
    reduced_ = image && !image->isNull() && zoom < 1.0
                   ? image->convertToFormat(QImage::Format_RGB32).scaled(size, Qt::IgnoreAspectRatio,
                                                                         Qt::SmoothTransformation)
                   : QImage();
    // Resizing the canvas makes the scroll area's range follow the zoom.
    resize(size);
    update();
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (!choosing_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    start_ = event->position().toPoint();
    band_->setGeometry(QRect(start_, QSize()));
    band_->show();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (choosing_ && band_->isVisible()) band_->setGeometry(QRect(start_, event->position().toPoint()).normalized());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!choosing_ || !band_->isVisible()) return QWidget::mouseReleaseEvent(event);
    // The band is clipped to the canvas before being turned into page pixels.
    const QRect shown = band_->geometry().intersected(rect());
    stopChoosing();
    // Anything under 2 pixels in either direction is taken for a click and dropped.
    if (shown.width() < 2 || shown.height() < 2 || !image_) return;
    // The zoom is taken from the canvas's rounded width, so the scaling matches what is shown. At
    // 0.5, a band from 10 to 109 maps to page pixels 20 to 219.
    const double zoom = static_cast<double>(width()) / image_->width();
    emit view_->areaChosen(QRect(QPoint(static_cast<int>(shown.left() / zoom), static_cast<int>(shown.top() / zoom)),
                                 QPoint(static_cast<int>((shown.right() + 1) / zoom) - 1,
                                        static_cast<int>((shown.bottom() + 1) / zoom) - 1)));
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (choosing_ && event->key() == Qt::Key_Escape) return stopChoosing();
    QWidget::keyPressEvent(event);
  }

  void paintEvent(QPaintEvent* event) override {
    if (!image_ || image_->isNull()) return;
    QPainter painter(this);
    if (!reduced_.isNull()) {
      // `reduced_` already has the canvas's size, so only the exposed rectangle is copied, pixel
      // for pixel.
      painter.drawImage(event->rect(), reduced_, event->rect());
      return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // At 100 % or more the whole page is stretched over the canvas with smoothing.
    painter.drawImage(rect(), *image_);
  }

 private:
  PageView* view_;
  QRubberBand* band_;
  QPoint start_;
  bool choosing_ = false;
  // Points at PageView::image_, whose `show` call sets it.
  const QImage* image_ = nullptr;
  QImage reduced_;  // the page at the zoom, when that is below 100 %
};

PageView::PageView(QWidget* parent) : QScrollArea(parent), canvas_(new Canvas(this)) {
  setAlignment(Qt::AlignCenter);
  setBackgroundRole(QPalette::Dark);
  setWidget(canvas_);
}

void PageView::setImage(const QImage& image) {
  canvas_->stopChoosing();
  image_ = image;
  // A new picture keeps fitting mode, or else the current zoom.
  applyZoom(fitting_ ? fitZoom() : zoom_);
  viewport()->update();
}

void PageView::setEmptyText(const QString& title, const QString& advice) {
  emptyTitle_ = title;
  emptyAdvice_ = advice;
  viewport()->update();
}

void PageView::paintEvent(QPaintEvent* event) {
  QScrollArea::paintEvent(event);
  // The empty-page text is drawn only when there is no picture and a title is set.
  if (!image_.isNull() || emptyTitle_.isEmpty()) return;
  QPainter painter(viewport());
  const QRect room = viewport()->rect().adjusted(kMargin * 2, kMargin * 2, -kMargin * 2, -kMargin * 2);
  // The text block is at most as wide as 60 average characters.
  const int width = std::min(room.width(), 30 * fontMetrics().averageCharWidth() * 2);
  QFont title = font();
  title.setPointSizeF(title.pointSizeF() * 1.6);
  title.setBold(true);
  const QFontMetrics titleMetrics(title);
  const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
  const QRect advice = fontMetrics().boundingRect(QRect(0, 0, width, room.height()), flags, emptyAdvice_);
  // The block's height is the title, half a title line of space, then the advice. The advice is
  // drawn 3/2 title heights down to match.
  const int height = titleMetrics.height() + titleMetrics.height() / 2 + advice.height();
  QRect text(0, 0, width, height);
  text.moveCenter(room.center());
  painter.setPen(palette().color(QPalette::Light));
  painter.setFont(title);
  painter.drawText(text, flags, emptyTitle_);
  painter.setFont(font());
  painter.drawText(text.adjusted(0, titleMetrics.height() * 3 / 2, 0, 0), flags, emptyAdvice_);
}

double PageView::fitZoom() const {
  if (image_.isNull()) return 1.0;
  // A viewport smaller than the margins gives a negative room; the clamp then yields kMinZoom.
  const QSize room = viewport()->size() - QSize(2 * kMargin, 2 * kMargin);
  return std::clamp(std::min(static_cast<double>(room.width()) / image_.width(),
                             static_cast<double>(room.height()) / image_.height()),
                    kMinZoom, kMaxZoom);
}

void PageView::applyZoom(double zoom) {
  // Repeated zoomIn calls stop at kMaxZoom, 8×, and repeated zoomOut calls stop at kMinZoom.
  zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
  canvas_->show(&image_, zoom_);
  emit zoomChanged(zoom_);
}

void PageView::chooseArea() {
  // Choosing an area is not started when there is no page.
  if (!image_.isNull()) canvas_->chooseArea();
}

bool PageView::choosingArea() const { return canvas_->choosing(); }

void PageView::fitToWindow() {
  fitting_ = true;
  applyZoom(fitZoom());
}

void PageView::setZoom(double zoom) {
  fitting_ = false;
  applyZoom(zoom);
}

void PageView::zoomIn() { setZoom(zoom_ * kZoomStep); }

void PageView::zoomOut() { setZoom(zoom_ / kZoomStep); }

void PageView::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) return QScrollArea::wheelEvent(event);
  // Only the sign is used, so each wheel event is one step of ×1.25 or ÷1.25, whatever its size.
  const int notches = event->angleDelta().y();
  if (notches > 0) zoomIn();
  if (notches < 0) zoomOut();
  event->accept();
}

void PageView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // In fitting mode the zoom follows the viewport's new size.
  if (fitting_) applyZoom(fitZoom());
}

}  // namespace desk
