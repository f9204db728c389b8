#pragma once

// The hardware pages: "Hardware" of the Quillet sheet (Hardware) and of the
// Larkspire sheet (PBHardware). Each runs a hardware check when it becomes active
// and on "Check"; the texts come from runHardwareCheck.

#include <QWidget>
#include <map>

#include "engine/hardware_page.h"

class QLabel;

namespace pelvane::ui {

class HardwarePage : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Hardware";

  // The page became active, or "Check" was pressed.
  void checkHardware();
  const QLabel* field(int id) const { return fields_.at(id); }

 protected:
  HardwarePage(const DriverTable& driver, PageStyle style, QWidget* parent);

 private:
  const DriverTable& driver_;
  PageStyle style_;
  std::map<int, QLabel*> fields_;
};

class Hardware final : public HardwarePage {
  Q_OBJECT

 public:
  explicit Hardware(const DriverTable& driver, QWidget* parent = nullptr);
};

class PBHardware final : public HardwarePage {
  Q_OBJECT

 public:
  explicit PBHardware(const DriverTable& driver, QWidget* parent = nullptr);
};

}  // namespace pelvane::ui
