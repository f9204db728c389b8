#pragma once

// The rules of the two settings sheets that need no window: where every child goes, the commands and their tool tips and help
// topics, the end codes, the preview scan's settings and the free-space text. The
// Qt sheets in ui/ only show what these answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/scanner.h"
#include "engine/windows.h"

namespace pelvane {

// Control ids and commands of the sheets.
enum SheetControl : int {
  kOkButton = 1,
  kCancelButton = 2,
  kHorizontalRuler = 400,
  kVerticalRuler = 401,
  kScanAreaChanged = 430,  // sent by the preview when the user changed the scan area
  kStartScanCommand = 581,
  kCalibrateCommand = 582,
  kPreviewCommand = 583,
  kZoomModeCommand = 584,
  kSelectModeCommand = 585,
  kColourModeCommand = 586,
  kUnitButton = 587,
  kPreviewSlider = 588,
  kPreviewWindow = 590,
  kScanToolBar = 591,
  kModeToolBar = 592,
  kOwnButton1 = 1061,  // Apply (DalvPro), Restore Defaults (PBPro)
  kSaveAsButton = 1062,
  kLoadButton = 1063,
  kSetUserDefaultButton = 1092,
};

// The text a tool-tip request for `command` gets ("other" for an unknown id).
std::string_view toolTipText(int command);
// The help topic of a sheet's control; tool-bar buttons answer by their command,
// and have no topic (nullopt) for any other.
std::uint32_t sheetHelpTopic(SheetStyle style, int controlId);
std::optional<std::uint32_t> toolBarHelpTopic(int command);

// ---------------------------------------------------------------------------
// Layout on first showing, from the standard sheet's own buttons. All arithmetic
// is integer, as the rules are written.

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// What the standard sheet offers: the top-right corner of its Apply button (the
// anchor), the top of OK and the height of a button.
struct StandardButtons {
  int anchorX = 0;
  int anchorY = 0;
  int okTop = 0;
  int buttonHeight = 0;
};

// The preview panel both sheets share: extension to the right, preview size.
struct PreviewPanel {
  int extension = 0;  // ext
  int previewWidth = 0;
  int previewHeight = 0;
};
PreviewPanel previewPanelFor(const StandardButtons& buttons);

// Client sizes: Qt draws the caption outside the client area, so the rules' window
// heights appear here without the caption height.
struct DalvProLayout {
  int width = 0;
  int height = 0;
  Rect title, separator, apply, saveAs, load, ok, cancel;
  Rect unitButton, panelFrame, horizontalRuler, verticalRuler, preview, slider;
  Rect scanToolBar, modeToolBar;
  Rect infoFrame, widthLabel, heightLabel, imageSizeLabel, freeSpaceLabel;
};
DalvProLayout layOutDalvPro(const StandardButtons& buttons);

struct PBProLayout {
  int width = 0;
  int height = 0;
  Rect restoreDefaults, setUserDefault, ok, cancel;
  Rect unitButton, panelFrame, horizontalRuler, verticalRuler, preview, slider;
  Rect toolFrame, toolBar;
  Rect infoFrame, widthLabel, heightLabel, imageSizeLabel, freeSpaceLabel;
  int logoLeft = 0;    // the logo area: from here to the sheet's right edge,
  int logoHeight = 0;  // from the top down to the preview panel
};
PBProLayout layOutPBPro(const StandardButtons& buttons);

// How much taller the standard sheet's page area must be for the preview panel to
// stay inside the sheet: the panel's height follows the page area's width (the
// anchor), so wide pages need tall ones. DalvPro's panel must end above its own
// buttons; PBPro's must start below a logo area at least `logoHeight` high. 0 when
// the panel fits.
int pageAreaShortfall(SheetStyle style, const StandardButtons& buttons, int logoHeight);

// The preview-length slider: range, steps and the position a sheet opens with.
inline constexpr int kSliderMaximum = 28;
inline constexpr int kSliderTickFrequency = 2;
inline constexpr int kSliderPageSize = 2;
inline constexpr int kSliderStart = 22;

// Where PBPro draws its logo (picture size w x h) in an area: unscaled and centred
// when it fits; scaled to the area's height less 4 at y = 4 when less than twice
// the area each way; nothing otherwise.
std::optional<Rect> logoPlacement(int areaLeft, int areaWidth, int areaHeight, int logoWidth, int logoHeight);

// ---------------------------------------------------------------------------
// End codes.

// The recommendation (1..4) the Settings page last applied, when it is still in
// force; 0 when none was or the settings moved away; an unknown number shows
// "coding error # 9606211451" and counts as 0.
int recommendationInForce(int chosenPreset, const ScanSettings& settings, bool colourCapable);
// OK and Start Scan: the code plus 1000 for Start Scan, else plus 500.
short endCodeOf(int code, bool startScanRequested);

// ---------------------------------------------------------------------------
// The preview scan.

// The record a preview scans with: the whole bed's width in gray at the sheet's
// preview resolution, as long as the slider asks; the paper source, type and
// exposure of the current settings.
ScanSettings previewScanSettings(SheetStyle style, int sliderPosition, const ScanSettings& current);
// The flag the preview scan runs with: the whole page at once, or blocks with the
// compact dialog.
short previewChunkedFlag(SheetStyle style);

// The ScanResult of a scan job that did not open, from IO_StartScan's answer;
// nullopt when it opened (1). An unexpected answer shows "coding error 96111302"
// and gives a scanner error.
std::optional<int> previewJobFailure(int startScanAnswer);

// "Free Disk Space: %d MB" with the free megabytes (millions of bytes), or the
// unknown text when nothing or less than a megabyte is free.
std::string freeDiskSpaceText(std::uint64_t freeBytes);

}  // namespace pelvane
