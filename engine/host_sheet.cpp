// SCAN_ShowPropertyPage: the settings sheet of the host's style, through the window
// registered for it, and which sheet and caption a host gets.

#include "engine/host_boundary.h"
#include "engine/scanner.h"
#include "engine/settings.h"
#include "engine/windows.h"
#include "pelvane/pelvane.h"
#include "platform/ui.h"
#include "resources/strings.h"

namespace pelvane {

namespace {

constexpr std::string_view kLarkspireHost = "Larkspire";
constexpr std::string_view kNoWindowMessage =
    "The scanner settings cannot be shown: no display is available for their window.";

}  // namespace

SheetStyle sheetStyleFor(std::string_view hostName) {
  return hostName == kLarkspireHost ? SheetStyle::PBPro : SheetStyle::DalvPro;
}

std::string_view sheetCaption(SheetStyle style, int allowImageOptions) {
  if (allowImageOptions != 0) return loadString(kScanSettingsCaption);
  return loadString(style == SheetStyle::PBPro ? kPBProCaption : kDalvProCaption);
}

}  // namespace pelvane

short SCAN_ShowPropertyPage(HostWindow window, int flag) {
  pelvane::ScanApp& app = pelvane::theApp();
  app.hostWindow = window;
  return pelvane::nothingEscapes(static_cast<short>(pelvane::kNoCodeYet), [&]() -> short {
    const pelvane::PropertySheet* sheet = pelvane::propertySheet();
    if (!sheet) {
      platform::showMessage(pelvane::kNoWindowMessage, pelvane::kMessageCaption);
      return pelvane::kNoCodeYet;
    }
    const pelvane::SheetStyle style = pelvane::sheetStyleFor(app.hostName);
    const short result = (*sheet)({style, std::string(pelvane::sheetCaption(style, flag)), window, flag});
    // What the sheet applied is in the profile; whatever it did not apply is dropped.
    app.LoadSettings(pelvane::kLoadFromProfile);
    return result;
  });
}
