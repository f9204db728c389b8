/*
 * PBParamsModel drives the Larkspire Parameters page: two mode buttons, Black / White and Color,
 * and four preset radios, all writing straight into a ScanSettings held by reference. Presets are
 * recognised from the settings through an ordered match table and applied from a second table that
 * holds a colour form and a plain form of each preset. The colour button's state decides which
 * form choosePreset writes, and the checked preset selects the description string. The constructor
 * downgrades true colour to gray when the driver has no colour.
 */
#include "sheets/pb_params_model.h"

#include <algorithm>
#include <array>

#include "resources/strings.h"

namespace pelvane {

namespace {

// Settings that show as a preset, tried in this order; compress and the other fields
// do not take part.
struct PresetMatch {
  std::int16_t scanMode;
  std::int16_t otherScanMode;  // a second mode that matches too, else the same
  std::int16_t resolution;
  int paperSize;
  int radio;
};

// Rows are tried in order and the first match wins; gray at 300 dpi on the business-card area is
// recognised as Business Cards through otherScanMode.
constexpr std::array<PresetMatch, 5> kPresetMatches{{
    {kModeBlackWhite, kModeBlackWhite, 100, kLetterPreset, PBParamsModel::kDraftScan},
    {kModeTrueColour, kModeTrueColour, 100, kNotepad1Preset, PBParamsModel::kPictures},
    {kModeGray, kModeGray, 200, kNotepad1Preset, PBParamsModel::kPictures},
    {kModeBlackWhite, kModeBlackWhite, 300, kLetterPreset, PBParamsModel::kDocuments},
    {kModeTrueColour, kModeGray, 300, kBusinessCardPreset, PBParamsModel::kBusinessCards},
}};

// What a preset radio writes. Presets that follow the mode buttons take the colour
// values while "Color" is chosen.
struct PresetSettings {
  int radio;
  std::int16_t colourMode;
  std::int16_t plainMode;
  std::int16_t colourResolution;
  std::int16_t plainResolution;
  std::int16_t compress;
  int paperSize;
  int description;
};

// A row whose colour and plain modes are equal has no colour form; choosePreset uses that equality
// to press Black / White.
constexpr std::array<PresetSettings, 4> kPresetSettings{{
    {PBParamsModel::kDraftScan, kModeBlackWhite, kModeBlackWhite, 100, 100, 0, kLetterPreset, 2275},
    {PBParamsModel::kDocuments, kModeBlackWhite, kModeBlackWhite, 300, 300, 0, kLetterPreset, 2274},
    {PBParamsModel::kPictures, kModeTrueColour, kModeGray, 100, 200, 1, kNotepad1Preset, 2276},
    {PBParamsModel::kBusinessCards, kModeTrueColour, kModeGray, 300, 300, 0, kBusinessCardPreset, 2277},
}};

constexpr int kUserDefinedDescription = 2328;

const PresetSettings* presetSettings(int radio) {
  const auto* found = std::ranges::find(kPresetSettings, radio, &PresetSettings::radio);
  return found == kPresetSettings.end() ? nullptr : found;
}

constexpr auto kHelpTopics = std::to_array<HelpEntry>({
    {PBParamsModel::kBlackWhite, 17051},
    {PBParamsModel::kColour, 17052},
    {PBParamsModel::kDraftScan, 17053},
    {PBParamsModel::kDocuments, 17055},
    {PBParamsModel::kPictures, 17054},
    {PBParamsModel::kBusinessCards, 17056},
});

}  // namespace

PBParamsModel::PBParamsModel(ScanSettings& settings, const DriverTable& driver)
    : settings_(settings), colourAvailable_(driver.colourCapable()) {
  // Done before any show so that detectPreset and the buttons never see a colour mode the driver
  // cannot scan.
  if (!colourAvailable_ && settings_.scanMode == kModeTrueColour) settings_.scanMode = kModeGray;
}

int PBParamsModel::detectPreset(const ScanSettings& settings) {
  const int paperSize = matchScanSize(settings);
  for (const PresetMatch& match : kPresetMatches) {
    const bool modeMatches = settings.scanMode == match.scanMode || settings.scanMode == match.otherScanMode;
    if (modeMatches && settings.resolution == match.resolution && paperSize == match.paperSize) return match.radio;
  }
  return kNoPreset;
}

void PBParamsModel::showSettings() {
  // Every mode other than true colour, gray included, shows as Black / White.
  blackWhiteChecked_ = settings_.scanMode != kModeTrueColour;
  checkedPreset_ = detectPreset(settings_);
}

void PBParamsModel::chooseBlackWhite() {
  blackWhiteChecked_ = true;
  // Presets that keep shades drop to gray rather than black and white; the checked preset is not
  // detected again here.
  const bool keepsShades = checkedPreset_ == kPictures || checkedPreset_ == kBusinessCards;
  settings_.scanMode = keepsShades ? kModeGray : kModeBlackWhite;
}

void PBParamsModel::chooseColour() {
  blackWhiteChecked_ = false;
  settings_.scanMode = kModeTrueColour;
  // A preset without a colour form no longer holds; the page says the settings are user defined.
  checkedPreset_ = detectPreset(settings_);
}

void PBParamsModel::choosePreset(int radio) {
  const PresetSettings* preset = presetSettings(radio);
  // An id that is not a preset radio changes nothing.
  if (preset == nullptr) return;
  const bool colour = colourChecked();
  // Pictures writes true colour at 100 dpi with compression while Color is on, and gray at 200 dpi
  // otherwise; mode is written before the scan size.
  settings_.scanMode = colour ? preset->colourMode : preset->plainMode;
  settings_.resolution = colour ? preset->colourResolution : preset->plainResolution;
  settings_.compress = preset->compress;
  setScanSize(settings_, preset->paperSize);
  checkedPreset_ = radio;
  // Presets without a colour form press "Black / White".
  if (preset->colourMode == preset->plainMode) blackWhiteChecked_ = true;
}

std::string_view PBParamsModel::description() const {
  const PresetSettings* preset = presetSettings(checkedPreset_);
  // With no preset checked, or an unknown id, the user-defined description is shown.
  return loadString(preset ? preset->description : kUserDefinedDescription);
}

std::span<const HelpEntry> PBParamsModel::helpTable() { return kHelpTopics; }

}  // namespace pelvane
