#pragma once

// The settings windows the host API opens: the calibration wizard
// (SCAN_DoCalibration) and the settings sheet (SCAN_ShowPropertyPage). The Qt
// windows in ui/ (the Qt plugin, loaded when the UI seam first wants a window)
// register them; where no window can open (console UI, no display) none is in
// force, and the host API tells the user so.

#include <functional>
#include <string>
#include <string_view>

#include "engine/windows_api.h"
#include "pelvane/pelvane.h"

namespace pelvane {

// The two styles of settings sheet: DalvPro for every host but "Larkspire", PBPro for it.
enum class SheetStyle { DalvPro, PBPro };

// DalvPro for every host but "Larkspire" (compared case-sensitively).
SheetStyle sheetStyleFor(std::string_view hostName);
// "Scan Settings" when image options are allowed, else the host's own caption.
std::string_view sheetCaption(SheetStyle style, int allowImageOptions);

inline constexpr int kNoCodeYet = -1;  // a sheet's end code until something was applied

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
