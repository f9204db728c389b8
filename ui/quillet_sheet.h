#pragma once

// The Quillet-style settings sheet: Settings, Filters and Hardware pages, the
// preview panel with two tool bars and the information panel, and Apply, Save As
// and Load in place of the standard Apply.

#include "ui/sheet_window.h"

namespace pelvane::ui {

class DalvPro final : public SheetWindow {
  Q_OBJECT

 public:
  explicit DalvPro(const SheetRequest& request);

  void command(int id) override;

 protected:
  void layOut() override;
  void ok() override;

 private:
  void apply();
  void saveAs();
  void load();

  QLabel* title_ = nullptr;
  QFrame* separator_ = nullptr;
  QPushButton* apply_ = nullptr;
  QPushButton* saveAs_ = nullptr;
  QPushButton* load_ = nullptr;
  QFrame* panelFrame_ = nullptr;
  QFrame* infoFrame_ = nullptr;
};

}  // namespace pelvane::ui
