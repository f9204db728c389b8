// Offers the Qt windows to the UI seam and the host API as soon as this plugin is loaded.

#include "engine/windows.h"
#include "platform/ui.h"
#include "ui/calibration_wizard_dialog.h"
#include "ui/quillet_sheet.h"
#include "ui/larkspire_sheet.h"
#include "ui/qt_ui.h"

namespace {

short runPropertySheet(const pelvane::SheetRequest& request) {
  if (request.style == pelvane::SheetStyle::PBPro) return pelvane::ui::PBPro(request).run();
  return pelvane::ui::DalvPro(request).run();
}

const bool registered = [] {
  platform::registerQtUi(pelvane::ui::qtUiAvailable, pelvane::ui::makeQtUi);
  pelvane::registerPropertySheet(runPropertySheet);
  pelvane::registerCalibrationWizard(
      [](HostWindow parent) { return pelvane::ui::runCalibrationWizard(static_cast<QWidget*>(parent)); });
  return true;
}();

}  // namespace
