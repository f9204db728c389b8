#pragma once

// The settings windows the host API opens: the calibration wizard
// (SCAN_DoCalibration) and the settings sheet (SCAN_ShowPropertyPage). The Qt
// windows in ui/ provide them; where no window can open (console UI, no display)
// there are none, and the host API tells the user so.

#include <functional>

#include "pelvane/pelvane.h"

namespace pelvane {

class SettingsWindows {
 public:
  virtual ~SettingsWindows();
  // The calibration wizard, modal over `parent`: what SCAN_DoCalibration answers.
  virtual int runCalibrationWizard(HostWindow parent) = 0;
  // The settings sheet in the host's style, modal over `parent`: the sheet's end code.
  virtual short runPropertySheet(HostWindow parent, int flag) = 0;
};

// Registers the windows; the Qt UI does when it is loaded.
void registerSettingsWindows(std::function<SettingsWindows&()> windows);

// The registered windows when the UI in force shows windows, else null.
SettingsWindows* settingsWindows();

}  // namespace pelvane
