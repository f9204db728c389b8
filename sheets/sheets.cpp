// The settings sheets' rules without windows.

#include "sheets/sheets.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "engine/results.h"
#include "engine/settings.h"
#include "resources/strings.h"
#include "pelvane/pelvane.h"

namespace pelvane {

namespace {

constexpr std::string_view kUnknownRecommendation = "coding error # 9606211451";
constexpr std::string_view kUnexpectedJobAnswer = "coding error 96111302";

struct IdText {
  int id;
  int text;
};

// Each toolbar command maps to the resource string id of its tool tip.
constexpr std::array<IdText, 7> kToolTips{{
    {kStartScanCommand, 2261},
    {kCalibrateCommand, 2262},
    {kPreviewCommand, 2260},
    {kZoomModeCommand, 2263},
    {kSelectModeCommand, 2264},
    {kColourModeCommand, 2265},
    {kUnitButton, 2266},
}};

struct HelpTopic {
  int controlId;
  std::uint32_t dalvPro;
  std::uint32_t pbPro;
};

constexpr std::uint32_t kOtherControlTopic = 17050;
constexpr std::uint32_t kNoTopic = 0;

// Each control has one topic per sheet style; kNoTopic means none in that style and is answered
// with kOtherControlTopic.
constexpr std::array<HelpTopic, 10> kSheetHelp{{
    {kOkButton, 17003, 17003},
    {kCancelButton, 17002, 17002},
    {kHorizontalRuler, 19054, 19054},
    {kVerticalRuler, 19055, 19055},
    {kPreviewSlider, 19053, 19053},
    {kPreviewWindow, 17071, 17071},
    {kOwnButton1, 19068, 17067},
    {kSaveAsButton, 19069, kNoTopic},
    {kLoadButton, 19067, kNoTopic},
    {kSetUserDefaultButton, kNoTopic, 16091},
}};

struct CommandTopic {
  int command;
  std::uint32_t topic;
};

constexpr std::array<CommandTopic, 7> kToolBarHelp{{
    {kStartScanCommand, 19057},
    {kCalibrateCommand, 16092},
    {kPreviewCommand, 16094},
    {kZoomModeCommand, 16093},
    {kSelectModeCommand, 16090},
    {kColourModeCommand, 19060},
    {kUnitButton, 19062},
}};

// The condition under which a recommendation counts as still in force.
struct Recommendation {
  std::int16_t colourMode;  // the mode when the scanner scans in colour
  std::int16_t colourResolution;
  std::int16_t grayMode;    // and when it does not
  std::int16_t grayResolution;
  std::int16_t compress;
  std::int16_t scanSize;
};

// Entry n-1 is the condition for recommended preset n, with fields in Recommendation's order.
constexpr std::array<Recommendation, 4> kRecommendations{{
    {kModeBlackWhite, 100, kModeBlackWhite, 100, 0, 1},
    {kModeTrueColour, 100, kModeGray, 200, 1, 7},
    {kModeBlackWhite, 300, kModeBlackWhite, 300, 0, 1},
    {kModeTrueColour, 300, kModeGray, 300, 0, 6},
}};

// The preview scan of each sheet: resolution, the slider step subtracted, chunked flag.
struct PreviewScan {
  std::int16_t resolution;
  int sliderOffset;
  short chunked;
};

constexpr PreviewScan previewScanOf(SheetStyle style) {
  // PBPro previews at 150 dpi with chunked flag 2 and the slider position as given; other styles
  // use 50 dpi, flag 0 and one slider step less.
  return style == SheetStyle::PBPro ? PreviewScan{150, 0, 2} : PreviewScan{50, 1, 0};
}

constexpr int kPreviewRight = 850;
constexpr int kBedLength = 1400;
constexpr int kShortestPreviewSteps = 2;
constexpr ChannelTone kNeutralTone{0, 0, 10, 255, 0};
constexpr std::int16_t kNeutralThreshold = 128;
constexpr std::uint64_t kBytesPerMegabyte = 1'000'000;
// Room left between DalvPro's preview panel and the buttons under it.
constexpr int kPanelGap = 8;

constexpr int bottomOf(const Rect& r) { return r.y + r.height; }

}  // namespace

std::string_view toolTipText(int command) {
  for (const IdText& tip : kToolTips)
    if (tip.id == command) return loadString(tip.text);
  // A command without a tip gets the literal "other" rather than a resource string.
  return "other";
}

std::uint32_t sheetHelpTopic(SheetStyle style, int controlId) {
  for (const HelpTopic& help : kSheetHelp) {
    if (help.controlId != controlId) continue;
    const std::uint32_t topic = style == SheetStyle::PBPro ? help.pbPro : help.dalvPro;
    return topic != kNoTopic ? topic : kOtherControlTopic;
  }
  return kOtherControlTopic;
}

std::optional<std::uint32_t> toolBarHelpTopic(int command) {
  for (const CommandTopic& help : kToolBarHelp)
    if (help.command == command) return help.topic;
  return std::nullopt;
}

PreviewPanel previewPanelFor(const StandardButtons& buttons) {
  // ext is the panel width, 19/30 of the anchor; the preview is 62 narrower and 14*(ext-62)/9
  // high, the bed's 1400:900 proportion since 868 = 14*62; anchorX 300 gives 190, 128 and 199.
  const int ext = buttons.anchorX * 19 / 30;
  return {ext, ext - 62, (ext * 14 - 868) / 9};
}

DalvProLayout layOutDalvPro(const StandardButtons& b) {
  const int px = b.anchorX;
  const int h = b.buttonHeight;
  const auto [ext, pw, ph] = previewPanelFor(b);
  DalvProLayout l;
  l.width = px + ext + 66;
  l.height = 2 * h + b.okTop + 3 * h / 2;
  // y0 is the row of the bottom buttons, half a button height under OK's top plus 8; the title and
  // separator sit just above it.
  const int y0 = b.okTop + 3 * h / 2 + 8;
  l.title = {7, y0 - 26, 269, 18};
  l.separator = {7, y0 - 8, 269, 2};
  l.apply = {7, y0, 85, h};
  l.saveAs = {99, y0, 85, h};
  l.load = {191, y0, 85, h};
  // OK and Cancel are placed from the right edge of the computed width.
  l.ok = {l.width - 191, y0, 85, h};
  l.cancel = {l.width - 99, y0, 85, h};
  l.unitButton = {px + 7, 9, 25, 25};
  l.panelFrame = {px + 6, 8, ext - 12, ph + 30};
  l.horizontalRuler = {px + 31, 13, pw, 20};
  l.verticalRuler = {px + 11, 33, 20, ph};
  l.preview = {px + 31, 33, pw, ph};
  l.slider = {px + ext - 31, 28, 20, ph + 5};
  l.scanToolBar = {px + ext, 8, 54, 172};
  l.modeToolBar = {px + ext, 180, 54, 118};
  l.infoFrame = {px + 6, ph + 42, ext - 12, 54};
  const int half = (ext - 12) / 2 - 4;
  l.widthLabel = {px + 10, ph + 45, half, 16};
  l.heightLabel = {px + 6 + (ext - 12) / 2, ph + 45, half, 16};
  l.imageSizeLabel = {px + 10, ph + 61, ext - 20, 16};
  l.freeSpaceLabel = {px + 10, ph + 77, ext - 20, 16};
  return l;
}

PBProLayout layOutPBPro(const StandardButtons& b) {
  const int px = b.anchorX;
  const int h = b.buttonHeight;
  const auto [ext, pw, ph] = previewPanelFor(b);
  PBProLayout l;
  l.width = px + ext;
  l.height = h + b.okTop + 12;
  l.restoreDefaults = {7, b.okTop, 100, h};
  l.setUserDefault = {114, b.okTop, 100, h};
  l.ok = {l.width - 221, b.okTop, 100, h};
  l.cancel = {l.width - 114, b.okTop, 100, h};
  // The panel top t is set so that the panel, tool frame and info frame end above OK; the logo
  // band runs from 0 down to t.
  const int t = b.okTop - ph - 76;
  l.logoLeft = px;
  l.logoHeight = t;
  l.unitButton = {px + 7, t + 1, 25, 25};
  l.panelFrame = {px + 6, t, ext - 12, ph + 30};
  l.horizontalRuler = {px + 31, t + 5, pw, 20};
  l.verticalRuler = {px + 11, t + 25, 20, ph};
  l.preview = {px + 31, t + 25, pw, ph};
  l.slider = {px + ext - 31, t + 20, 20, ph + 5};
  const int y1 = t + ph + 34;
  l.toolFrame = {px + 6, y1, ext - 12, 30};
  l.toolBar = {px + 6 + (ext - 133) / 2, y1 + 2, 132, 26};
  const int half = (ext - 12) / 2 - 4;
  l.infoFrame = {px + 6, y1 + 34, ext - 12, 35};
  l.widthLabel = {px + 10, y1 + 35, half, 16};
  l.heightLabel = {px + 6 + (ext - 12) / 2, y1 + 35, half, 16};
  l.imageSizeLabel = {px + 10, y1 + 51, ext - 20, 16};
  l.freeSpaceLabel = {px + 10, y1 + 53, ext - 20, 16};
  return l;
}

int pageAreaShortfall(SheetStyle style, const StandardButtons& buttons, int logoHeight) {
  // Everything below the top of OK moves down with it, pixel for pixel, in both layouts.
  if (style == SheetStyle::PBPro) return std::max(0, logoHeight - layOutPBPro(buttons).panelFrame.y);
  const DalvProLayout l = layOutDalvPro(buttons);
  // DalvPro's panel ends at the lower of the info frame and the mode toolbar, and OK must sit
  // kPanelGap below that.
  const int panelBottom = std::max(bottomOf(l.infoFrame), bottomOf(l.modeToolBar));
  return std::max(0, panelBottom + kPanelGap - l.ok.y);
}

std::optional<Rect> logoPlacement(int areaLeft, int areaWidth, int areaHeight, int logoWidth, int logoHeight) {
  // A logo that fits is centred at its own size.
  if (logoWidth <= areaWidth && logoHeight <= areaHeight)
    return Rect{areaLeft + (areaWidth - logoWidth) / 2, (areaHeight - logoHeight) / 2, logoWidth, logoHeight};
  // A logo at least twice the area's width or height, or with no height, is not shown.
  if (logoWidth >= 2 * areaWidth || logoHeight >= 2 * areaHeight || logoHeight <= 0) return std::nullopt;
  // Otherwise it is scaled to the area's height less 4, keeping its proportion, and placed 4 down;
  // 200 by 100 in an area 300 wide and 80 high becomes 152 by 76 at x = areaLeft+74.
  const int height = areaHeight - 4;
  if (height <= 0) return std::nullopt;
  const int width = logoWidth * height / logoHeight;
  return Rect{areaLeft + (areaWidth - width) / 2, 4, width, height};
}

int recommendationInForce(int chosenPreset, const ScanSettings& s, bool colourCapable) {
  // 0 means no preset was chosen and is returned unchecked; any other number outside 1..4 is
  // reported as a coding error.
  if (chosenPreset == 0) return 0;
  if (chosenPreset < 1 || chosenPreset > static_cast<int>(kRecommendations.size())) {
    showCodingError(kUnknownRecommendation);
    return 0;
  }
  const Recommendation& r = kRecommendations[chosenPreset - 1];
  // The mode and resolution a preset sets depend on whether the scanner is colour-capable; the
  // preset stays in force only while these, compression, scan size and a zero deskew all match.
  const std::int16_t mode = colourCapable ? r.colourMode : r.grayMode;
  const std::int16_t resolution = colourCapable ? r.colourResolution : r.grayResolution;
  const bool inForce = s.scanMode == mode && s.resolution == resolution && s.compress == r.compress &&
                       s.scanSize == r.scanSize && s.deskew == 0;
  return inForce ? chosenPreset : 0;
}

short endCodeOf(int code, bool startScanRequested) {
  // Code 1 becomes 1001 when a scan start was requested and 501 otherwise.
  return static_cast<short>(code + (startScanRequested ? 1000 : 500));
}

ScanSettings previewScanSettings(SheetStyle style, int sliderPosition, const ScanSettings& current) {
  const PreviewScan scan = previewScanOf(style);
  // The record starts zeroed, so the area's left and top are 0, as is every setting not set below.
  ScanSettings s{};
  s.scanMode = kModeGray;
  s.resolution = scan.resolution;
  s.right = kPreviewRight;
  // The length follows the slider, never under two steps, scaled to the bed's 1400 hundredths.
  const int steps = std::max(sliderPosition - scan.sliderOffset, kShortestPreviewSteps);
  s.bottom = static_cast<std::int16_t>(steps * kBedLength / kSliderMaximum);
  for (ChannelTone& tone : s.tone) tone = kNeutralTone;
  s.threshold = kNeutralThreshold;
  // Paper source, paper type and exposure time are the only values taken from the current
  // settings.
  s.paperSource = current.paperSource;
  s.paperType = current.paperType;
  s.exposureTime = current.exposureTime;
  return s;
}

short previewChunkedFlag(SheetStyle style) { return previewScanOf(style).chunked; }

std::optional<int> previewJobFailure(int startScanAnswer) {
  // 1 means the job started; 0, -1 and -2 map to their scan results, and any other answer is
  // reported as a coding error and treated as a scanner error.
  switch (startScanAnswer) {
    case 1: return std::nullopt;
    case 0: return SR_NOT_CONNECTED;
    case -1: return SR_PORT_BUSY;
    case -2: return SR_SCANNER_ERROR;
    default: showCodingError(kUnexpectedJobAnswer); return SR_SCANNER_ERROR;
  }
}

std::string freeDiskSpaceText(std::uint64_t freeBytes) {
  // Megabytes are decimal and truncated, so 2 500 000 bytes shows as 2; under one megabyte the
  // text says the free space is unknown.
  const std::uint64_t megabytes = freeBytes / kBytesPerMegabyte;
  if (megabytes == 0) return std::string(loadString(kFreeDiskSpaceUnknownText));
  char text[64];
  std::snprintf(text, sizeof text, loadString(kFreeDiskSpaceText).data(), static_cast<int>(megabytes));
  return text;
}

}  // namespace pelvane
