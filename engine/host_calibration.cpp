// SCAN_DoCalibration: the calibration wizard over the host's window; the same
// calibration without a window; and what a failed calibration tells the user.

#include "engine/calibration.h"
#include "engine/host_boundary.h"
#include "engine/scanner.h"
#include "engine/windows.h"
#include "pelvane/pelvane.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "q480x/q480x.h"
#include "resources/strings.h"

namespace {

// Shown when no calibration wizard is registered.
constexpr std::string_view kNoWizardWindow =
    "The calibration wizard cannot open: no window can be shown here (no display).";

// Used as a string id, like the other message texts in the table.
constexpr int kPrinterPortBusy = 2316;

struct CalibrationMessage {
  int result;  // of IO_CalibrationResult
  int text;
};

// A result not listed here shows no message.
constexpr CalibrationMessage kCalibrationMessages[] = {
    {Q480X_CALIBRATION_NO_SCANNER, pelvane::kCalibrationNoScanner},
    {Q480X_CALIBRATION_NO_SHEET, pelvane::kCalibrationNoSheet},
    {Q480X_CALIBRATION_NOT_WHITE, pelvane::kCalibrationSheetNotWhite},
    {Q480X_CALIBRATION_NOT_SAVED, pelvane::kCalibrationNotSaved},
    {Q480X_CALIBRATION_PORT_BUSY, kPrinterPortBusy},
};

// The message's one "%s" is the shading file's path.
std::string withShadingFile(std::string_view text) {
  // Only the first "%s" is replaced; a text without one is shown unchanged.
  std::string message(text);
  if (const auto at = message.find("%s"); at != std::string::npos)
    message.replace(at, 2, (platform::systemDirectory() / Q480X_SHADING_FILE_NAME).string());
  return message;
}

}  // namespace

namespace pelvane {

bool calibrateScanner(ScanApp& app) {
  bool calibrated = false;
  // The paper-source entry is preferred; with neither entry the call fails without a message.
  if (app.driver.calibrateScanner)
    calibrated = app.driver.calibrateScanner(app.settings.paperSource) != 0;
  else if (app.driver.doCalibration)
    calibrated = app.driver.doCalibration() != 0;
  else
    return false;
  // A failure is reported only when a calibration entry actually ran.
  if (!calibrated) reportCalibrationFailure(app);
  return calibrated;
}

std::optional<int> calibrationFailure(const ScanApp& app) {
  // Looked up in the module itself rather than in the driver table; an unexported entry gives
  // nullopt, so no message is shown.
  const auto result = reinterpret_cast<decltype(&::IO_CalibrationResult)>(app.driverModule.symbol("IO_CalibrationResult"));
  if (!result) return std::nullopt;
  return result();
}

void reportCalibrationFailure(const ScanApp& app) {
  const std::optional<int> why = calibrationFailure(app);
  if (!why) return;
  // The loop does not stop at a match, so each entry with that result shows its message.
  for (const CalibrationMessage& m : kCalibrationMessages)
    if (m.result == *why) platform::showMessage(withShadingFile(loadString(m.text)), kMessageCaption);
}

}  // namespace pelvane

int SCAN_DoCalibration(HostWindow window) {
  // The host window is stored before the wizard opens.
  pelvane::theApp().hostWindow = window;
  return pelvane::nothingEscapes(0, [&] {
    // Null when no window can be shown.
    const pelvane::CalibrationWizard* wizard = pelvane::calibrationWizard();
    if (!wizard) {
      platform::showMessage(kNoWizardWindow, pelvane::kMessageCaption);
      return 0;
    }
    (*wizard)(window);
    // The answer is 1 once the wizard has run, whatever the calibration's outcome.
    return 1;
  });
}

int SCAN_CalibrateScanner() {
  // Anything thrown during the calibration answers 0.
  return pelvane::nothingEscapes(0, [] { return pelvane::calibrateScanner(pelvane::theApp()) ? 1 : 0; });
}
