#pragma once

// The hardware pages: "Hardware" of the Quillet sheet (Hardware) and of the
// Larkspire sheet (PBHardware). Each runs a hardware check when it becomes active
// and on "Check"; the texts come from runHardwareCheck.

#include <map>

#include "sheets/hardware_page.h"
#include "ui/sheet_page.h"

class QLabel;

namespace pelvane::ui {

class HardwarePage : public SheetPage {
  Q_OBJECT

 public:
  // Every activation checks the hardware again.
  void showSettings() override { checkHardware(); }
  std::optional<HelpEntry> helpTopic(int controlId) const override;
  const QLabel* field(int id) const { return fields_.at(id); }

 protected:
  HardwarePage(const PageContext& context, PageStyle style);

 private:
  void checkHardware();

  const DriverTable& driver_;
  PageStyle style_;
  std::map<int, QLabel*> fields_;
};

class Hardware final : public HardwarePage {
  Q_OBJECT

 public:
  explicit Hardware(const PageContext& context);
};

class PBHardware final : public HardwarePage {
  Q_OBJECT

 public:
  explicit PBHardware(const PageContext& context);
};

}  // namespace pelvane::ui
