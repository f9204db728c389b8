/*
 * Shows help text in a framed pop-up next to a control, kept on the screen. open closes any pop-up
 * still shown and parents the new one to the control's window. It then moves the pop-up to where
 * helpPopupPosition places it, given the control's global rectangle and the free area of the
 * screen under its centre. Any key, mouse press or deactivation closes it, and closing deletes it.
 */
#include "ui/help_popup.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace pelvane::ui {

namespace {

constexpr int kPopupWidth = 320;
constexpr int kPopupMargin = 6;

// This guarded pointer becomes null once the shown pop-up is deleted on close, so open does not
// touch a deleted pop-up.
QPointer<HelpPopup>& shownPopup() {
  static QPointer<HelpPopup> popup;
  return popup;
}

QRect screenAreaAt(const QPoint& point) {
  const QScreen* screen = QGuiApplication::screenAt(point);
  if (!screen) screen = QGuiApplication::primaryScreen();
  // With no screens at all, this gives a 1 by 1 area at the point.
  return screen ? screen->availableGeometry() : QRect(point, QSize(1, 1));
}

}  // namespace

QPoint helpPopupPosition(const QRect& control, const QSize& size, const QRect& screen) {
  QPoint at(control.left(), control.bottom() + 1);
  // Example on a screen from 0,0 to 1919,1079 with a 320 by 100 pop-up: a control spanning y 1000
  // to 1019 would put it at y 1020, ending at 1119, past 1079. So it goes above, at y 900.
  if (at.y() + size.height() - 1 > screen.bottom()) {
    if (control.top() - size.height() >= screen.top())
      at.setY(control.top() - size.height());
    else
      at = QPoint(control.right() + 1, control.top());
  }
  // Example: x 1700 is pulled left to 1920 minus 320, that is 1600; a pop-up wider or taller than
  // the screen keeps its left or top edge on it.
  at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - size.width())));
  at.setY(std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - size.height())));
  return at;
}

HelpPopup::HelpPopup(QWidget* parent, const QString& html) : QFrame(parent, Qt::Popup) {
  setObjectName(QStringLiteral("helpPopup"));
  setWindowTitle(QStringLiteral("Help"));  // what tools listing the screen's windows see
  setAttribute(Qt::WA_DeleteOnClose);
  // The click that closes the pop-up does nothing else, as with a menu.
  setAttribute(Qt::WA_NoMouseReplay);
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setBackgroundRole(QPalette::ToolTipBase);
  setAutoFillBackground(true);
  auto* text = new QLabel(html, this);
  text->setObjectName(QStringLiteral("helpText"));
  text->setWordWrap(true);
  text->setForegroundRole(QPalette::ToolTipText);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kPopupMargin, kPopupMargin, kPopupMargin, kPopupMargin);
  layout->addWidget(text);
  setFixedWidth(kPopupWidth);
  adjustSize();
}

HelpPopup* HelpPopup::open(QWidget* control, const QString& html) {
  if (QPointer<HelpPopup>& previous = shownPopup()) previous->close();
  auto* popup = new HelpPopup(control ? control->window() : nullptr, html);
  const QRect asked = control ? QRect(control->mapToGlobal(QPoint(0, 0)), control->size())
                              : QRect(QCursor::pos(), QSize(1, 1));
  popup->move(helpPopupPosition(asked, popup->size(), screenAreaAt(asked.center())));
  shownPopup() = popup;
  popup->show();
  return popup;
}

void HelpPopup::keyPressEvent(QKeyEvent* event) {
  event->accept();
  close();
}

void HelpPopup::mousePressEvent(QMouseEvent* event) {
  event->accept();
  close();
}

bool HelpPopup::event(QEvent* event) {
  if (event->type() == QEvent::WindowDeactivate) close();
  return QFrame::event(event);
}

}  // namespace pelvane::ui
