// SCAN_DoCalibration: the calibration wizard over the host's window; and the same
// calibration without a window.

#include "engine/calibration.h"
#include "engine/scanner.h"
#include "engine/windows.h"
#include "pelvane/pelvane.h"
#include "platform/ui.h"

namespace {

constexpr std::string_view kNoWizardWindow =
    "The calibration wizard cannot open: no window can be shown here (no display).";

}  // namespace

namespace pelvane {

bool calibrateScanner(ScanApp& app) {
  if (app.driver.calibrateScanner) return app.driver.calibrateScanner(app.settings.paperSource) != 0;
  if (app.driver.doCalibration) return app.driver.doCalibration() != 0;
  return false;
}

}  // namespace pelvane

int SCAN_DoCalibration(HostWindow window) {
  pelvane::theApp().hostWindow = window;
  const pelvane::CalibrationWizard* wizard = pelvane::calibrationWizard();
  if (!wizard) {
    platform::showMessage(kNoWizardWindow, pelvane::kMessageCaption);
    return 0;
  }
  (*wizard)(window);
  return 1;
}

int SCAN_CalibrateScanner() { return pelvane::calibrateScanner(pelvane::theApp()) ? 1 : 0; }
