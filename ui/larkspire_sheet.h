#pragma once

// The Larkspire-style settings sheet: Setup, Advanced, Tools and Hardware pages,
// the preview panel with one tool bar under it, the host's logo above it, and
// Restore Defaults and Set User Default in place of the standard Apply.

#include "ui/sheet_window.h"

namespace pelvane::ui {

class PBPro final : public SheetWindow {
  Q_OBJECT

 public:
  explicit PBPro(const SheetRequest& request);

  void command(int id) override;

 protected:
  void layOut() override;
  void ok() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void restoreDefaults();
  void setUserDefault();

  QPushButton* restoreDefaults_ = nullptr;
  QPushButton* setUserDefault_ = nullptr;
  QFrame* panelFrame_ = nullptr;
  QFrame* toolFrame_ = nullptr;
  QFrame* infoFrame_ = nullptr;
  int logoLeft_ = 0;
  int logoHeight_ = 0;
};

}  // namespace pelvane::ui
