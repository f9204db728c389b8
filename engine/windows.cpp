#include "engine/windows.h"

#include <utility>

#include "platform/ui.h"

namespace pelvane {

namespace {

struct RegisteredWindows {
  CalibrationWizard wizard;
  PropertySheet sheet;
};

RegisteredWindows& registered() {
  static RegisteredWindows windows;
  return windows;
}

template <typename Window>
const Window* inForce(const Window& window) {
  // The UI first: choosing it loads the Qt plugin, which registers the windows.
  return platform::ui().showsWindows() && window ? &window : nullptr;
}

}  // namespace

void registerCalibrationWizard(CalibrationWizard wizard) { registered().wizard = std::move(wizard); }
void registerPropertySheet(PropertySheet sheet) { registered().sheet = std::move(sheet); }

const CalibrationWizard* calibrationWizard() { return inForce(registered().wizard); }
const PropertySheet* propertySheet() { return inForce(registered().sheet); }

}  // namespace pelvane
