#pragma once

// The Larkspire sheet's "Advanced" page: one icon list for the scanning modes, the
// paper sizes and the halftone patterns, a box with the current value of each, the
// resolution slider and the image options. Its rules are PBAdvancedModel's.

#include <QListWidget>
#include <QWidget>

#include "engine/pb_advanced_model.h"

class QCheckBox;
class QLineEdit;
class QSlider;
class QToolButton;

namespace pelvane::ui {

// The shared icon list; the page places its items itself.
class IconList final : public QListWidget {
 public:
  using QListWidget::QListWidget;
  using QListView::setPositionForIndex;
};

class PBAdvanced final : public QWidget {
  Q_OBJECT
 public:
  PBAdvanced(ScanApp& app, int allowImageOptions, QWidget* parent = nullptr);

  static constexpr const char* kTitle = "Advanced";

  // Shows the settings; runs whenever the page becomes active.
  void showSettings();
  // Writes the image options; runs when the page is left and when the sheet stores it.
  void storeSettings();
  // The scan area changed in the preview.
  void showPaperSize();

 signals:
  // The preview is to be redrawn (a Redraw kind).
  void redrawRequested(int kind);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showList(int kind);
  void reloadIcons();
  void selectCurrentItem();
  void itemSelected(int item);
  void showResolution();
  void placeItems();

  PBAdvancedModel model_;
  IconList* list_;
  QListWidget* modeBox_;
  QListWidget* paperBox_;
  QListWidget* patternBox_;
  QSlider* slider_;
  QLineEdit* resolutionText_;
  QCheckBox* compress_;
  QCheckBox* trimEdge_;
  QCheckBox* deskew_;
  bool selecting_ = false;  // the page itself is selecting an item
};

}  // namespace pelvane::ui
