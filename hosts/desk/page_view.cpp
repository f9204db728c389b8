#include "page_view.h"

#include <QPainter>
#include <QResizeEvent>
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
  explicit Canvas(QWidget* parent) : QWidget(parent) {}
  void show(const QImage* image, double zoom) {
    image_ = image;
    const QSize size = image && !image->isNull()
                           ? QSize(std::max(1, static_cast<int>(std::lround(image->width() * zoom))),
                                   std::max(1, static_cast<int>(std::lround(image->height() * zoom))))
                           : QSize(1, 1);
    resize(size);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!image_ || image_->isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), *image_);
  }

 private:
  const QImage* image_ = nullptr;
};

PageView::PageView(QWidget* parent) : QScrollArea(parent), canvas_(new Canvas(this)) {
  setAlignment(Qt::AlignCenter);
  setBackgroundRole(QPalette::Dark);
  setWidget(canvas_);
}

void PageView::setImage(const QImage& image) {
  image_ = image;
  applyZoom(fitting_ ? fitZoom() : zoom_);
}

double PageView::fitZoom() const {
  if (image_.isNull()) return 1.0;
  const QSize room = viewport()->size() - QSize(2 * kMargin, 2 * kMargin);
  return std::clamp(std::min(static_cast<double>(room.width()) / image_.width(),
                             static_cast<double>(room.height()) / image_.height()),
                    kMinZoom, kMaxZoom);
}

void PageView::applyZoom(double zoom) {
  zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
  canvas_->show(&image_, zoom_);
  emit zoomChanged(zoom_);
}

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

void PageView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  if (fitting_) applyZoom(fitZoom());
}

}  // namespace desk
