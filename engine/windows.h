#pragma once

// The settings windows the host API opens: the calibration wizard
// (SCAN_DoCalibration) and the settings sheet (SCAN_ShowPropertyPage). The Qt
// windows in ui/ (the Qt plugin, loaded when the UI seam first wants a window)
// register them; where no window can open (console UI, no display) none is in
// force, and the host API tells the user so.

#include <functional>
#include <string>

#include "engine/windows_api.h"
#include "pelvane/pelvane.h"

namespace pelvane {

// The two styles of settings sheet: DalvPro for every host but "Larkspire", PBPro for it.
enum class SheetStyle { DalvPro, PBPro };

// What SCAN_ShowPropertyPage hands the sheet it opens.
struct SheetRequest {
  SheetStyle style = SheetStyle::DalvPro;
  std::string caption;
  HostWindow parent = nullptr;
  int allowImageOptions = 0;
};

// Runs the calibration wizard modally over `parent`; answers the wizard's outcome.
using CalibrationWizard = std::function<int(HostWindow parent)>;
// Runs the settings sheet of the request modally; answers its end code.
using PropertySheet = std::function<short(const SheetRequest& request)>;

PELVANE_WINDOWS_API void registerCalibrationWizard(CalibrationWizard wizard);
PELVANE_WINDOWS_API void registerPropertySheet(PropertySheet sheet);

// The registered window when the UI in force shows windows, else null.
PELVANE_WINDOWS_API const CalibrationWizard* calibrationWizard();
const PropertySheet* propertySheet();

}  // namespace pelvane
