/*
 * Builds and drives the scanning progress dialog, a fixed-size window laid out by hand with a
 * progress bar, a status row, a percentage, an optional picture frame and an Abort button. The
 * constructor always lays out the full form from the picture room first, then stops for the hidden
 * form, shows the picture for the full form, or collapses to the compact form. Abort, Enter,
 * Escape and the close box only raise a flag. The caller polls that flag through
 * QtScanningView::pumpAbortRequested, which also runs pending events. QtScanningView holds the
 * window through a QPointer, so each of its calls first checks that the window has not been
 * deleted with its parent.
 */
#include "ui/scanning_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "ui/control_id.h"

namespace pelvane::ui {

namespace {

constexpr const char* kCaption = "Scanning... ";
constexpr const char* kStatusText = "Scanning ...";
constexpr const char* kAbortText = "Abort";
constexpr int kDialogWidth = 300;
constexpr int kFrameTop = 10;
constexpr int kMarginX = 12;
constexpr int kGap = 10;
constexpr int kBarHeight = 18;
constexpr int kRowHeight = 16;
constexpr int kRowBelowBar = 34;    // from the bar's top to the percentage row's top
constexpr int kAbortAboveRow = 8;
constexpr int kCompactExtraHeight = 25;
constexpr QSize kAbortSize{75, 24};
constexpr int kStatusWidth = 120;
constexpr int kPercentX = 140, kPercentWidth = 24;
constexpr int kPercentSignX = 166, kPercentSignWidth = 14;

}  // namespace

PictureFrame::PictureFrame(QWidget* parent) : QWidget(parent) {}

void PictureFrame::setPicture(QImage picture) {
  picture_ = std::move(picture);
  repaint();
}

void PictureFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // right and bottom are the last pixel column and row, so white top and left edges with black
  // right and bottom edges draw a raised border.
  const int right = width() - 1, bottom = height() - 1;
  painter.setPen(Qt::white);
  painter.drawLine(0, 0, right, 0);
  painter.drawLine(0, 0, 0, bottom);
  painter.setPen(Qt::black);
  painter.drawLine(right, 0, right, bottom);
  painter.drawLine(0, bottom, right, bottom);
  // An image that was never set is null, so the frame shows only its border until the first rows
  // arrive.
  if (!picture_.isNull()) painter.drawImage(kInset, kInset, picture_);
}

ScanningWindow::ScanningWindow(QWidget* parent, platform::ScanningForm form, platform::PictureRoom room)
    : QDialog(parent),
      progress_(new QProgressBar(this)),
      status_(new QLabel(QString::fromLatin1(kStatusText), this)),
      percent_(new QLabel(QStringLiteral("0"), this)),
      percentSign_(new QLabel(QStringLiteral("%"), this)),
      picture_(new PictureFrame(this)),
      abortButton_(new QPushButton(QString::fromLatin1(kAbortText), this)) {
  setWindowTitle(QString::fromLatin1(kCaption));
  setControlId(progress_, kProgress);
  setControlId(status_, kStatus);
  setControlId(percent_, kPercent);
  setControlId(percentSign_, kPercentSign);
  setControlId(picture_, kPicture);
  setControlId(abortButton_, kAbort);
  percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);
  abortButton_->setAutoDefault(false);
  // Abort goes to reject(), which only sets the flag; the dialog stays open.
  connect(abortButton_, &QPushButton::clicked, this, &ScanningWindow::reject);
  picture_->hide();

  // layOutCompact reads the geometry this sets, so the full layout runs first for every form,
  // including the hidden one.
  layOutFull(room);
  // A hidden window is never shown, but it still exists, so the view's calls have a target.
  if (form == platform::ScanningForm::Hidden) return;
  if (form == platform::ScanningForm::Full)
    picture_->show();
  else
    layOutCompact();
  // The window is centred before show(), so it first appears in its final place.
  centreOnParent();
  show();
  // repaint() paints at once instead of waiting for the event loop.
  repaint();
}

void ScanningWindow::layOutFull(platform::PictureRoom room) {
  // Example: a 200×150 room gives a 208×158 frame at x = (300 − 208) / 2 = 46, the bar at 10 + 158
  // + 10 = 178, the row at 212, and a window 212 + 16 + 10 = 238 high.
  const QSize frame(room.width + 2 * PictureFrame::kInset, room.height + 2 * PictureFrame::kInset);
  picture_->setGeometry((kDialogWidth - frame.width()) / 2, kFrameTop, frame.width(), frame.height());
  const int barTop = kFrameTop + frame.height() + kGap;
  progress_->setGeometry(kMarginX, barTop, kDialogWidth - 2 * kMarginX, kBarHeight);
  const int rowTop = barTop + kRowBelowBar;
  status_->setGeometry(kMarginX, rowTop, kStatusWidth, kRowHeight);
  percent_->setGeometry(kPercentX, rowTop, kPercentWidth, kRowHeight);
  percentSign_->setGeometry(kPercentSignX, rowTop, kPercentSignWidth, kRowHeight);
  // The button's right edge is at 300 − 12 = 288, so it starts at x = 213 and sits 8 pixels above
  // the row's top.
  abortButton_->setGeometry(QRect(QPoint(kDialogWidth - kMarginX - kAbortSize.width(), rowTop - kAbortAboveRow),
                                  kAbortSize));
  setFixedSize(kDialogWidth, rowTop + kRowHeight + kGap);
}

// Without the picture the bar moves up to the frame's place and the row and the
// button follow it, each keeping its horizontal place and size. The window height
// rule counts the caption, which Qt keeps outside the widget.
void ScanningWindow::layOutCompact() {
  const QRect frame = picture_->geometry();
  const QRect bar = progress_->geometry();
  // In the full layout this distance is kRowBelowBar, 34.
  const int rowDistance = percent_->y() - bar.y();
  progress_->move(bar.x(), frame.y());
  const int rowTop = frame.y() + rowDistance;
  for (QWidget* widget : {static_cast<QWidget*>(status_), static_cast<QWidget*>(percent_),
                          static_cast<QWidget*>(percentSign_)})
    widget->move(widget->x(), rowTop);
  abortButton_->move(abortButton_->x(), rowTop - kAbortAboveRow);
  const int captionHeight = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  // Example: bar height 18, frame top 10 and row distance 34 give 18 + 20 + 34 + 25 = 97, less the
  // caption height; the width stays 12 + 276 + 12 = 300.
  const int windowHeight = bar.height() + 2 * frame.y() + rowDistance + kCompactExtraHeight;
  setFixedSize(bar.x() + bar.width() + bar.x(), windowHeight - captionHeight);
}

void ScanningWindow::centreOnParent() {
  const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
  // Without a parent window, the dialog centres on the screen's available area.
  const QRect area = over ? over->geometry() : screen()->availableGeometry();
  // Moves the top-left corner so that the two centres coincide.
  move(area.center() - rect().center());
}

void ScanningWindow::setStatusText(const QString& text) {
  status_->setText(text);
  status_->repaint();
}

void ScanningWindow::setPercent(int percent) {
  progress_->setValue(percent);
  // The bar and the number are repainted at once, so they keep up while the scan runs.
  percent_->setNum(percent);
  progress_->repaint();
  percent_->repaint();
}

void ScanningWindow::showPicture(const std::uint8_t* rows, int width, int bytesPerRow, int rowsFilled) {
  // With no rows or no width, nothing is drawn and the previous picture stays.
  if (rowsFilled <= 0 || width <= 0) return;
  // A QImage built over the caller's buffer does not own the bytes; copy() gives the frame its own
  // pixels. Format_BGR888 takes 3 bytes per pixel, in blue, green, red order.
  picture_->setPicture(QImage(rows, width, rowsFilled, bytesPerRow, QImage::Format_BGR888).copy());
}

void ScanningWindow::accept() { abort_ = true; }
void ScanningWindow::reject() { abort_ = true; }

void ScanningWindow::closeEvent(QCloseEvent* event) {
  abort_ = true;
  // Ignoring the event keeps the window open; only the flag changes.
  event->ignore();
}

void ScanningWindow::keyPressEvent(QKeyEvent* event) {
  // Return and Enter raise the abort flag here, before any button can take them. Other keys go to
  // QDialog, where Escape calls reject().
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

QtScanningView::QtScanningView(QWidget* parent, platform::ScanningForm form, platform::PictureRoom room)
    : window_(new ScanningWindow(parent, form, room)) {}

// data() is null if the parent already deleted the window, and deleting null does nothing.
QtScanningView::~QtScanningView() { delete window_.data(); }

bool QtScanningView::pumpAbortRequested() {
  // Running pending events lets a click on Abort reach the window while the scan runs.
  QCoreApplication::processEvents();
  // A window that no longer exists counts as an abort.
  return !window_ || window_->abortRequested();
}

void QtScanningView::setStatusText(std::string_view text) {
  // The length is passed explicitly, so the text need not be null-terminated.
  if (window_) window_->setStatusText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void QtScanningView::setPercent(int percent) {
  if (window_) window_->setPercent(percent);
}

// The height is unused; only the filled rows are drawn.
void QtScanningView::showPicture(const std::uint8_t* rows, int width, int, int bytesPerRow, int rowsFilled) {
  if (window_) window_->showPicture(rows, width, bytesPerRow, rowsFilled);
}

}  // namespace pelvane::ui
