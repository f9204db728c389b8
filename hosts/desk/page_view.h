#pragma once

// The page view: one page at fit-to-window, 100 % or a zoom factor, scrolled;
// Ctrl and the mouse wheel zoom in and out.

#include <QImage>
#include <QRect>
#include <QScrollArea>
#include <QString>

namespace desk {

class PageView : public QScrollArea {
  Q_OBJECT

 public:
  explicit PageView(QWidget* parent = nullptr);

  void setImage(const QImage& image);  // a null image shows the empty text
  // What the view says while it has no page: a title and what to do.
  void setEmptyText(const QString& title, const QString& advice);
  const QString& emptyTitle() const { return emptyTitle_; }
  void fitToWindow();
  void setZoom(double zoom);  // 1 is 100 %
  void zoomIn();
  void zoomOut();
  double zoom() const { return zoom_; }
  bool fitting() const { return fitting_; }

  // The next drag over the page chooses a rectangle of it (areaChosen, in the
  // page's pixels); Escape or a click without a drag gives up.
  void chooseArea();
  bool choosingArea() const;

 signals:
  void zoomChanged(double zoom);
  void areaChosen(const QRect& area);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void applyZoom(double zoom);
  double fitZoom() const;

  class Canvas;
  Canvas* canvas_;
  QImage image_;
  QString emptyTitle_;
  QString emptyAdvice_;
  double zoom_ = 1.0;
  bool fitting_ = true;
};

}  // namespace desk
