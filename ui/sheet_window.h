#pragma once

// What DalvPro and PBPro share: the standard sheet (tabs, OK, Cancel and the Apply
// button they hide), the preview panel, the command dispatch, help, activation.

#include <QDialog>
#include <QPointer>
#include <optional>

#include "sheets/sheets.h"
#include "engine/windows.h"
#include "ui/sheet_pages.h"

class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;

namespace pelvane::ui {

class cpvframe;
class HelpSlider;
class HelpToolBar;
class Ruler;

class SheetWindow : public QDialog, public SheetHost {
  Q_OBJECT

 public:
  // The standard Apply button's id, hidden and used as the layout's anchor.
  static constexpr int kStandardApply = 0x3021;

  // Runs the modal loop; answers the end code.
  short run();
  short endCode() const { return endCode_; }

  void redraw(RedrawKind kind) override;
  int activePageIndex() const override;

  SheetPage* page(int index) const;
  int pageCount() const;
  cpvframe* preview() const { return preview_; }
  bool unitIsInch() const { return unitIsInch_; }

  // The sheet's command table; children and the preview send their commands here.
  virtual void command(int id);

 protected:
  SheetWindow(SheetStyle style, const SheetRequest& request);

  // Puts the pages on their tabs and builds the standard sheet, with its page area
  // tall enough for the preview panel and, above it, a logo `logoHeight` high.
  void addPages(const SheetPages& pages, int logoHeight = 0);
  // The standard sheet's own buttons, which the layout rules start from.
  StandardButtons standardButtons() const;

  QPushButton* addButton(int id, const QString& text);
  QFrame* addEtchedFrame();
  QLabel* addLabel(const QString& text, bool centred);
  HelpToolBar* addToolBar(int id);

  virtual void layOut() = 0;
  // OK, and Start Scan after it has asked for the scan: each sheet saves and ends its own way.
  virtual void ok() = 0;
  void setPreviewMode(int mode);

  void finish(short code);
  void storeActivePage();
  void refreshActivePage();
  void toggleUnit();
  void runPreviewScan();
  void runCalibration();
  void showFreeDiskSpace();
  void place(QWidget* widget, const Rect& rect);
  // Makes the rulers, the slider and the preview, hands the preview its companions,
  // asks for the creation redraw and posts select mode.
  void addPreview();

  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void reject() override;

  SheetStyle style_;
  short endCode_ = kNoCodeYet;
  bool unitIsInch_ = true;
  bool startScanRequested_ = false;
  bool laidOut_ = false;

  QTabWidget* tabs_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* standardApply_ = nullptr;
  QPushButton* unitButton_ = nullptr;
  cpvframe* preview_ = nullptr;
  Ruler* horizontalRuler_ = nullptr;
  Ruler* verticalRuler_ = nullptr;
  HelpSlider* slider_ = nullptr;
  QLabel* colourLabel_ = nullptr;
  QLabel* unitLabel_ = nullptr;
  QLabel* widthLabel_ = nullptr;
  QLabel* heightLabel_ = nullptr;
  QLabel* imageSizeLabel_ = nullptr;
  QLabel* freeSpaceLabel_ = nullptr;
  HelpToolBar* scanToolBar_ = nullptr;
  HelpToolBar* modeToolBar_ = nullptr;  // the bar holding Zoom and Select

 private:
  // The tabs with a page area of this size, the standard buttons under them.
  void placeStandardSheet(const QSize& pageArea);
  void pageChanged(int index);
  // The help of the control asked about: a tool-bar button by the point, a page's
  // control from the page's table, else the sheet's own table.
  std::optional<HelpEntry> helpAbout(QWidget* asked, const QPoint& globalPos) const;

  int currentPage_ = -1;
};

}  // namespace pelvane::ui
