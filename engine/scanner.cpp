/*
 * Keeps the scanner-wide state and the helpers that edit a settings record. setScanSize,
 * matchScanSize and applyRecommendedPreset work on any ScanSettings, and ScanApp's members forward
 * its own settings and driver to them. A recommended preset asks the driver's capability only when
 * its colour and plain values differ, and its paper area is copied from kPaperSizePresets through
 * setScanSize. theApp creates the single ScanApp on its first call.
 */
#include "engine/scanner.h"

#include "platform/paths.h"
#include "platform/ui.h"

namespace pelvane {

namespace {

constexpr std::string_view kBadScanSize = "pelvane::scanner 9607030837";

// The tone every channel gets from ApplyFactoryDefaults.
constexpr ChannelTone kDefaultTone{0, 0, 10, 255, 0};

// What a recommended preset sets; every other field is left as it is.
struct RecommendedPreset {
  std::int16_t colourMode;     // mode when the driver is colour capable
  std::int16_t plainMode;      // mode otherwise
  std::int16_t colourResolution;
  std::int16_t plainResolution;
  std::int16_t compress;
  std::int16_t scanSize;

  // Presets 1 and 3 have equal colour and plain values, so applying them never asks the driver.
  bool dependsOnColour() const { return colourMode != plainMode || colourResolution != plainResolution; }
};

constexpr std::array<RecommendedPreset, 4> kRecommendedPresets{{
    {kModeBlackWhite, kModeBlackWhite, 100, 100, 0, kLetterPreset},
    {kModeTrueColour, kModeGray, 100, 200, 1, kNotepad1Preset},
    {kModeBlackWhite, kModeBlackWhite, 300, 300, 0, kLetterPreset},
    {kModeTrueColour, kModeGray, 300, 300, 0, kBusinessCardPreset},
}};

}  // namespace

void showCodingError(std::string_view text) {
  platform::showMessage(text, kMessageCaption, platform::MessageIcon::Warning);
}

int DriverTable::capability(int number) const {
  if (isCapableOf) return isCapableOf(number);
  if (number == kCapabilityTrueColour) return trueColor ? trueColor() : 0;
  return number == kCapabilityAssumedPresent ? 1 : 0;
}

std::filesystem::path pelvaneDirectory() { return platform::dataDirectory(); }

// The saved names start as the library's own, so they hold usable names before any host has
// initialised the library.
ScanApp::ScanApp() {
  application.helpFilePath = (pelvaneDirectory() / kOwnHelpFileName).string();
  application.profileName = kOwnProfileName;
  savedHelpFilePath = application.helpFilePath;
  savedProfileName = application.profileName;
}

platform::Profile ScanApp::profile() const {
  return platform::Profile(platform::systemDirectory() / application.profileName);
}

void ScanApp::SetScanSize(int preset) { setScanSize(settings, preset); }

int ScanApp::MatchScanSize() const { return matchScanSize(settings); }

void setScanSize(ScanSettings& settings, int preset) {
  // scanSize is stored before the range check; preset 3, for example, then copies the A4 area 0,
  // 10, 1150, 840.
  settings.scanSize = static_cast<std::int16_t>(preset);
  if (preset < 1 || preset > static_cast<int>(kPaperSizePresets.size())) {
    showCodingError(kBadScanSize);
    return;
  }
  const PaperSizePreset& area = kPaperSizePresets[preset - 1];
  settings.top = area.top;
  settings.left = area.left;
  settings.bottom = area.bottom;
  settings.right = area.right;
}

int matchScanSize(const ScanSettings& settings) {
  // Every preset has top 0, so a non-zero top matches none and the loop need not compare it; an
  // area of 0, 0, 1400, 850 gives 2.
  if (settings.top != 0) return 0;
  for (const PaperSizePreset& preset : kPaperSizePresets) {
    if (preset.bottom == settings.bottom && preset.left == settings.left && preset.right == settings.right) {
      return preset.number;
    }
  }
  return 0;
}

void ScanApp::ApplyFactoryDefaults() {
  const std::int16_t scanSize = settings.scanSize;
  const std::int16_t reserved = settings.reserved;
  // Value-initialising zeroes every field before the two kept values are put back; top and left
  // stay 0, so the area becomes Letter's whatever scanSize holds.
  settings = ScanSettings{};
  settings.scanMode = kModeBlackWhite;
  settings.scanSize = scanSize;
  settings.resolution = 100;
  for (ChannelTone& tone : settings.tone) tone = kDefaultTone;
  settings.halftone = 1;
  settings.reserved = reserved;
  settings.scanPage = 1;
  settings.threshold = 128;
  settings.bottom = 1100;
  settings.right = 850;
}

void ScanApp::ApplyRecommendedPreset(int kind) { applyRecommendedPreset(settings, driver, kind); }

void applyRecommendedPreset(ScanSettings& settings, const DriverTable& driver, int kind) {
  // at throws std::out_of_range for a kind outside 1..4; kind 2 on a colour driver gives true
  // colour at 100, otherwise gray at 200.
  const RecommendedPreset& preset = kRecommendedPresets.at(kind - 1);
  const bool colour = preset.dependsOnColour() && driver.colourCapable();
  settings.scanMode = colour ? preset.colourMode : preset.plainMode;
  settings.resolution = colour ? preset.colourResolution : preset.plainResolution;
  settings.compress = preset.compress;
  setScanSize(settings, preset.scanSize);
  settings.deskew = 0;
}

ScanApp& theApp() {
  static ScanApp app;
  return app;
}

}  // namespace pelvane
