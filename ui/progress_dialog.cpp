/*
 * Builds a fixed-size progress dialog from set pixel rectangles, shows it at once, and lets a
 * worker drive it through setMessage and update. Cancel, Enter, Escape and the close box only
 * raise cancelled_; the dialog itself never closes, so whoever owns it must delete it. update
 * pumps the event queue only when the dialog is cancellable, which is how those inputs reach the
 * flag while a long loop runs.
 */
#include "ui/progress_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <cstdio>

#include "ui/control_id.h"

namespace pelvane::ui {

namespace {

constexpr const char* kCaption = "Image Rotate & Flip";
constexpr const char* kInitialPercent = "100 %";
constexpr const char* kCancelText = "&Cancel";
constexpr QSize kClientSize{284, 96};
constexpr QRect kTextRect{12, 10, 260, 16};
constexpr QRect kProgressRect{12, 34, 200, 18};
constexpr QRect kPercentRect{218, 34, 54, 18};
constexpr QRect kCancelRect{102, 62, 80, 24};

// Pads the number to three places, so 7 reads "  7 %" and 100 reads "100 %", which keeps the
// right-aligned label steady.
QString percentText(int percent) {
  char text[16];
  std::snprintf(text, sizeof text, "%3d %%", percent);
  return QString::fromLatin1(text);
}

}  // namespace

OperationProgressDialog::OperationProgressDialog(QWidget* parent, bool cancellable)
    : QDialog(parent),
      cancellable_(cancellable),
      text_(new QLabel(this)),
      percent_(new QLabel(QString::fromLatin1(kInitialPercent), this)),
      progress_(new QProgressBar(this)),
      cancel_(new QPushButton(QString::fromLatin1(kCancelText), this)) {
  setWindowTitle(QString::fromLatin1(kCaption));
  setFixedSize(kClientSize);
  text_->setGeometry(kTextRect);
  percent_->setGeometry(kPercentRect);
  percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  progress_->setGeometry(kProgressRect);
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);
  cancel_->setGeometry(kCancelRect);
  cancel_->setAutoDefault(false);
  setControlId(text_, kText);
  setControlId(percent_, kPercent);
  setControlId(progress_, kProgress);
  setControlId(cancel_, kCancel);
  connect(cancel_, &QPushButton::clicked, this, &OperationProgressDialog::reject);
  if (!cancellable_) {
    // No close box and no Cancel: the operation cannot be stopped.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    cancel_->hide();
  }
  // Comes after setFixedSize, so rect() already holds the final size used for centring.
  centreOnParent();
  show();
}

void OperationProgressDialog::setMessage(const QString& text) {
  text_->setText(text);
  text_->repaint();
}

bool OperationProgressDialog::update(int percent) {
  if (cancellable_) {
    // Delivers pending clicks and keys so a Cancel can set cancelled_ before the check; when not
    // cancellable no events are pumped and the flag is never looked at, so Enter cannot stop the
    // work.
    QCoreApplication::processEvents();
    if (cancelled_) return false;
  }
  percent_->setText(percentText(percent));
  progress_->setValue(percent);
  // repaint draws at once, since the event loop may not run again until the worker returns.
  percent_->repaint();
  progress_->repaint();
  return true;
}

void OperationProgressDialog::accept() { cancelled_ = true; }
void OperationProgressDialog::reject() { cancelled_ = true; }

void OperationProgressDialog::closeEvent(QCloseEvent* event) {
  if (cancellable_) cancelled_ = true;
  // Always ignored, so the close box never closes or hides the dialog.
  event->ignore();
}

void OperationProgressDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void OperationProgressDialog::centreOnParent() {
  const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
  // With the fixed 284 by 96 size, rect().center() is (141, 47), so the dialog's middle lands on
  // the middle of the parent's top-level window, or of the screen's free area when there is no
  // parent.
  const QRect area = over ? over->geometry() : screen()->availableGeometry();
  move(area.center() - rect().center());
}

}  // namespace pelvane::ui
