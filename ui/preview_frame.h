#pragma once

// The preview frame of the settings sheets and its two rulers. The arithmetic
// lives in sheets/preview_frame.h; these widgets draw what it answers.

#include <QAbstractScrollArea>
#include <QImage>
#include <QLabel>
#include <filesystem>
#include <optional>
#include <vector>

#include "sheets/preview_frame.h"
#include "engine/scanner.h"

namespace pelvane::ui {

class Ruler final : public QLabel {
  Q_OBJECT

 public:
  Ruler(int id, QWidget* parent);
  void setView(bool unitIsInch, const PreviewView& view);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool unitIsInch_ = true;
  PreviewView view_;
};

// The companions the sheet owns and hands the frame.
struct PreviewCompanions {
  Ruler* horizontalRuler = nullptr;
  Ruler* verticalRuler = nullptr;
  QLabel* unitLabel = nullptr;
  QLabel* colourLabel = nullptr;
  QLabel* widthLabel = nullptr;
  QLabel* heightLabel = nullptr;
  QLabel* imageSizeLabel = nullptr;
};

class cpvframe final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int kPaperSizeCommandBase = 1190;

  explicit cpvframe(QWidget* parent);

  void Attach(const PreviewCompanions& companions);
  void Place(int x, int y, int width, int height);
  void SetMode(int mode);
  void SetUnit(int unitIsInch);
  void Redraw(int kind);
  void Redraw(RedrawKind kind) { Redraw(static_cast<int>(kind)); }
  void Zoom(int delta);
  // A choice 1191..1198 of the paper-size menu.
  void choosePaperSize(int command);
  // Where the picture comes from: the first of `files` that reads, at the next
  // reload (Redraw kind 7). The sheets' frame reads the last preview scan, then the
  // stand-in picture beside the library.
  void setPictureFiles(std::vector<std::filesystem::path> files) { pictureFiles_ = std::move(files); }

  int mode() const { return mode_; }
  const PreviewView& view() const { return view_; }
  bool unitIsInch() const { return unitIsInch_; }
  bool imageLoaded() const { return picture_.has_value(); }
  QSize clientSize() const { return client_; }
  // The rendered view (without the scan area, which each paint adds).
  const QImage& offscreen() const { return offscreen_; }

 signals:
  // The user changed the scan area (drag or paper-size menu).
  void scanAreaChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void LoadPicture();
  void Render();
  void drawPictureMissing(QPainter& painter) const;
  void UpdateTexts();
  void updateRulers();
  void setScrollBars(const ScrollRanges& ranges, int horizontal, int vertical);
  void areaFromDrag();
  void showPaperSizeMenu(const QPoint& globalPos);
  void readColour(const QPoint& point);

  PreviewCompanions companions_;
  std::vector<std::filesystem::path> pictureFiles_;
  int mode_ = kZoomMode;
  PreviewView view_;
  bool unitIsInch_ = true;
  std::optional<PreviewPicture> picture_;
  ColourTable colours_{};
  bool dragging_ = false;
  QPoint dragStart_;
  QPoint dragEnd_;
  ScanArea savedArea_;
  QSize client_;
  QImage offscreen_;
  bool settingBars_ = false;
};

}  // namespace pelvane::ui
