#pragma once

// The settings windows the host API opens: the calibration wizard
// (SCAN_DoCalibration) and the settings sheet (SCAN_ShowPropertyPage). The Qt
// windows in ui/ register them; where no window can open (console UI, no display)
// none is in force, and the host API tells the user so.

#include <functional>

#include "pelvane/pelvane.h"

namespace pelvane {

// Runs the calibration wizard modally over `parent`; answers the wizard's outcome.
using CalibrationWizard = std::function<int(HostWindow parent)>;
// Runs the settings sheet in the host's style modally over `parent`; answers its end code.
using PropertySheet = std::function<short(HostWindow parent, int allowImageOptions)>;

void registerCalibrationWizard(CalibrationWizard wizard);
void registerPropertySheet(PropertySheet sheet);

// The registered window when the UI in force shows windows, else null.
const CalibrationWizard* calibrationWizard();
const PropertySheet* propertySheet();

}  // namespace pelvane
