/*
 * Rules of the Larkspire Advanced page live in PBAdvancedModel, which reads the driver once at
 * construction and afterwards works only on the ScanSettings it holds by reference. One icon list
 * shows modes, paper sizes or halftone patterns according to listKind_; showList switches the set,
 * items and itemPosition lay it out, and itemSelected writes the chosen value back as its 1-based
 * number. Mode and area changes pass through limitResolution, which narrows the slider for large
 * true-colour scans. The text getters render the current values for the three boxes and the
 * resolution label.
 */
#include "sheets/pb_advanced_model.h"

#include <algorithm>
#include <cstdio>

#include "resources/strings.h"

namespace pelvane {

namespace {

constexpr std::array<int, 4> kModeNames{2355, 2356, 2357, 2358};  // scanMode 1..4
constexpr int kUserDefinedPaper = 2325;

// A resolution limit below this is raised to it.
constexpr int kLeastMaxResolution = 200;
// Colour scans of at least 8 x 10 inches are held to this resolution when the driver
// offers more.
constexpr int kLargeColourResolution = 950;
constexpr int kLargeAreaWidth = 800;
constexpr int kLargeAreaHeight = 1000;

// The buffer handed to the driver for halftone pattern names; splitNameList never reads past it.
constexpr std::size_t kPatternNamesSize = 1024;

constexpr std::string_view kBadListKind = "erroce pbadv ReloadColorIcon()";
constexpr std::string_view kBadItemChange = "PBAdv OnItemchangedPbadvlist()";

constexpr auto kHelpTopics = std::to_array<HelpEntry>({
    {PBAdvancedModel::kPatternBox, 17097},
    {PBAdvancedModel::kResolutionSlider, 17098},
    {PBAdvancedModel::kModeBox, 17095},
    {PBAdvancedModel::kResolutionText, 17098},
    {PBAdvancedModel::kCompress, 98363},
    {PBAdvancedModel::kPaperBox, 17094},
    {PBAdvancedModel::kIconList, 17091},
    {PBAdvancedModel::kPaperSizesButton, 17094},
    {PBAdvancedModel::kModesButton, 17095},
    {PBAdvancedModel::kPatternsButton, 17097},
});

std::vector<std::string> readPatternNames(const DriverTable& driver) {
  if (driver.getHalftonePattern == nullptr) return {};
  // Zero-filled so that a name the driver leaves unterminated still ends inside the buffer.
  std::array<char, kPatternNamesSize> names{};
  short count = 0;
  driver.getHalftonePattern(names.data(), &count);
  return splitNameList(names.data(), names.size(), count);
}

int driverMaxResolution(const DriverTable& driver) {
  short max = 0;
  short min = 0;
  short step = 0;
  if (driver.resolutionInfo != nullptr) driver.resolutionInfo(&max, &min, &step);
  return std::max<int>(max, kLeastMaxResolution);
}

bool isLargeColourScan(const ScanSettings& settings) {
  // Both sides count: a 1100 by 850 area in true colour qualifies, while 1100 by 700 or a gray
  // scan does not.
  return settings.scanMode == kModeTrueColour && settings.bottom - settings.top >= kLargeAreaHeight &&
         settings.right - settings.left >= kLargeAreaWidth;
}

}  // namespace

// With no space, find returns npos and the whole text is kept.
std::string_view paperSizeShortName(std::string_view menuText) { return menuText.substr(0, menuText.find(' ')); }

PBAdvancedModel::PBAdvancedModel(ScanSettings& settings, const DriverTable& driver, int allowImageOptions)
    : settings_(settings),
      colourAvailable_(driver.colourCapable()),
      allowImageOptions_(allowImageOptions),
      patternNames_(readPatternNames(driver)),
      maxResolution_(driverMaxResolution(driver)),
      sliderMaximum_(maxResolution_) {}

int PBAdvancedModel::showSettings() {
  listKind_ = kListModes;
  showPaperSize();
  return kRedrawPageActive;
}

void PBAdvancedModel::showPaperSize() { limitResolution(); }

bool PBAdvancedModel::showList(int kind) {
  if (kind == listKind_) return false;
  listKind_ = kind;
  return true;
}

int PBAdvancedModel::itemSelected(int item) {
  ScanSettings& settings = settings_;
  switch (listKind_) {
    case kListModes:
      // Items are 0-based and settings values 1-based; choosing the item already set asks for no
      // redraw and leaves the resolution limit alone.
      if (settings.scanMode - 1 == item) return kNoRedraw;
      settings.scanMode = static_cast<std::int16_t>(item + 1);
      limitResolution();
      return kRedrawMode;
    case kListPaperSizes:
      if (matchScanSize(settings_) - 1 == item) return kNoRedraw;
      setScanSize(settings_, item + 1);
      limitResolution();
      return kRedrawArea;
    case kListPatterns:
      // Pattern changes never request a preview redraw.
      if (settings.halftone - 1 != item) settings.halftone = static_cast<std::int16_t>(item + 1);
      return kNoRedraw;
    default:
      showCodingError(kBadItemChange);
      return kNoRedraw;
  }
}

void PBAdvancedModel::setResolution(int position) { settings_.resolution = static_cast<std::int16_t>(position); }

void PBAdvancedModel::limitResolution() {
  if (isLargeColourScan(settings_)) {
    // When the driver's limit is below 950 the slider already equals it, since sliderMaximum_ is
    // only ever set to 950 when that limit is at least 950.
    if (maxResolution_ < kLargeColourResolution) return;
    sliderMaximum_ = kLargeColourResolution;
    // A resolution of 1200 drops to 950; lower values stay as they are.
    if (settings_.resolution >= kLargeColourResolution) settings_.resolution = kLargeColourResolution;
    return;
  }
  // Leaving the large colour case widens the slider again but does not raise a resolution lowered
  // earlier.
  sliderMaximum_ = maxResolution_;
}

void PBAdvancedModel::storeSettings(bool deskew, bool compress, bool trimEdge) {
  settings_.deskew = deskew;
  settings_.compress = compress;
  settings_.trimEdge = trimEdge;
}

std::vector<PBAdvancedModel::IconItem> PBAdvancedModel::items(int kind) const {
  std::vector<IconItem> result;
  switch (kind) {
    case kListModes: {
      // Without colour only the first three mode names are offered.
      const int count = colourAvailable_ ? 4 : 3;
      for (int i = 0; i < count; ++i) result.push_back({std::string(loadString(kModeNames[i])), i});
      break;
    }
    case kListPaperSizes:
      for (const PaperSizePreset& preset : kPaperSizePresets) {
        // Every paper size and every pattern uses the same image index, equal to its set's kind,
        // while modes use their own position.
        result.push_back({std::string(paperSizeShortName(preset.menuText)), kListPaperSizes});
      }
      break;
    case kListPatterns:
      for (const std::string& name : patternNames_) result.push_back({name, kListPatterns});
      break;
    default:
      showCodingError(kBadListKind);
      break;
  }
  return result;
}

PBAdvancedModel::Point PBAdvancedModel::itemPosition(int index, int count, int listWidth, int listHeight) {
  const int halfWidth = listWidth / 2;
  // Rows share the list's height, two of them at least, so that the eight paper
  // sizes show whole without scrolling and four items stand in the list's halves.
  const int rowHeight = listHeight / std::max(2, (count + 1) / 2);
  const int x0 = (halfWidth - kIconSize) / 2;
  return {x0 + (index % 2) * halfWidth, (index / 2) * rowHeight + 4};
}

int PBAdvancedModel::itemOfValue(int value) const {
  const int count = static_cast<int>(items(listKind_).size());
  // Values outside the shown set's item count, including 0 for a user-defined area, map to -1.
  return value >= 1 && value <= count ? value - 1 : -1;
}

int PBAdvancedModel::selectedItem() const {
  switch (listKind_) {
    case kListModes:
      return itemOfValue(settings_.scanMode);
    case kListPaperSizes:
      return itemOfValue(matchScanSize(settings_));
    // The pattern set falls through here, so any unknown listKind_ is answered with the halftone
    // value too.
    default:
      return itemOfValue(settings_.halftone);
  }
}

std::string PBAdvancedModel::modeText() const {
  const int mode = settings_.scanMode;
  return mode >= 1 && mode <= static_cast<int>(kModeNames.size()) ? std::string(loadString(kModeNames[mode - 1]))
                                                                   : std::string();
}

std::string PBAdvancedModel::paperText() const {
  const int paperSize = matchScanSize(settings_);
  // A non-positive match means the area fits no preset and shows as User Defined.
  return std::string(paperSize <= 0 ? loadString(kUserDefinedPaper) : kPaperSizePresets[paperSize - 1].menuText);
}

std::string PBAdvancedModel::patternText() const {
  const int pattern = settings_.halftone;
  return pattern >= 1 && pattern <= static_cast<int>(patternNames_.size()) ? patternNames_[pattern - 1]
                                                                           : std::string();
}

std::string PBAdvancedModel::resolutionText() const {
  char text[64];
  // The number is padded to four places, and text longer than the 64-byte buffer is cut short by
  // snprintf.
  std::snprintf(text, sizeof text, "%s: %4d dpi", std::string(loadString(kResolutionLabel)).c_str(),
                static_cast<int>(settings_.resolution));
  return text;
}

std::span<const HelpEntry> PBAdvancedModel::helpTable() { return kHelpTopics; }

}  // namespace pelvane
