#pragma once

// The Larkspire sheet's "Advanced" page: one icon list for the scanning modes, the
// paper sizes and the halftone patterns, a box with the current value of each, the
// resolution slider and the image options. Its rules are PBAdvancedModel's.

#include <QListWidget>

#include "sheets/pb_advanced_model.h"
#include "ui/sheet_page.h"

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

class PBAdvanced final : public SheetPage {
  Q_OBJECT
 public:
  explicit PBAdvanced(const PageContext& context);

  void showSettings() override;
  // Writes the image options (the page is left, or the sheet stores it).
  void storeSettings() override;
  // The preview changed the scan area: the paper-size box and selection follow.
  void scanAreaChanged() override { showPaperSize(); }
  std::optional<HelpEntry> helpTopic(int controlId) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showPaperSize();
  void showList(int kind);
  void redraw(int kind);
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
