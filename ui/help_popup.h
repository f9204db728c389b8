#pragma once

// The pop-up help topic: a small framed text at the control asked about. Like a
// menu it holds the pointer and keyboard while it shows, so that a click anywhere
// reaches it; any key, any click (inside or outside) and losing the focus close it,
// and closing gives the grab back at once.

#include <QFrame>
#include <QString>

class QLabel;

namespace pelvane::ui {

class HelpPopup final : public QFrame {
  Q_OBJECT

 public:
  // Shows `html` beside or below `control` (at the pointer without one), kept on
  // the screen; a pop-up already showing closes first.
  static HelpPopup* open(QWidget* control, const QString& html);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  HelpPopup(QWidget* parent, const QString& html);
  void placeAt(const QRect& control);
};

// Where a pop-up of `size` goes for a control at `control` on a screen whose free
// area is `screen` (all global coordinates): below the control, else above it,
// else beside it; moved left or up as far as needed to stay on the screen.
QPoint helpPopupPosition(const QRect& control, const QSize& size, const QRect& screen);

}  // namespace pelvane::ui
