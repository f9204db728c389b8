#pragma once

// The window of the scanning dialog (resource 158): progress bar, status text,
// percentage, the page picture and "Abort". It only shows what the scanning
// dialog's model hands it; Enter, Escape, closing and Abort all set the abort flag
// and leave the window open until the scan ends.

#include <QDialog>
#include <QImage>
#include <QPointer>

#include "platform/ui.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace pelvane::ui {

// The picture frame: a raised frame with the filled picture rows at (4, 4).
class PictureFrame final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kInset = 4;
  explicit PictureFrame(QWidget* parent);
  void setPicture(QImage picture);
  const QImage& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

class ScanningWindow final : public QDialog {
  Q_OBJECT

 public:
  enum Control {
    kProgress = 1006, kStatus = 1002, kPercent = 431, kPercentSign = 1007, kPicture = 1056, kAbort = 2
  };

  ScanningWindow(QWidget* parent, platform::ScanningForm form, platform::PictureRoom room);

  bool abortRequested() const { return abort_; }
  void setStatusText(const QString& text);
  void setPercent(int percent);
  // 24-bit rows, top row first; only the first `rowsFilled` rows are shown.
  void showPicture(const std::uint8_t* rows, int width, int bytesPerRow, int rowsFilled);

 public slots:
  void accept() override;
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void layOutFull(platform::PictureRoom room);
  void layOutCompact();
  void centreOnParent();

  bool abort_ = false;
  QProgressBar* progress_;
  QLabel* status_;
  QLabel* percent_;
  QLabel* percentSign_;
  PictureFrame* picture_;
  QPushButton* abortButton_;
};

// The seam's view over a ScanningWindow; the window may die with its parent first.
class QtScanningView final : public platform::ScanningView {
 public:
  QtScanningView(QWidget* parent, platform::ScanningForm form, platform::PictureRoom room);
  ~QtScanningView() override;
  bool pumpAbortRequested() override;
  void setStatusText(std::string_view text) override;
  void setPercent(int percent) override;
  void showPicture(const std::uint8_t* rows, int width, int height, int bytesPerRow, int rowsFilled) override;
  ScanningWindow* window() const { return window_; }

 private:
  QPointer<ScanningWindow> window_;
};

}  // namespace pelvane::ui
