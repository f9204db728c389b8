/*
 * Rules of the Quillet Settings page live in ParamsModel, which edits a ScanSettings it holds by
 * reference and asks the preview to redraw through an optional callback. ShowSettings fills a
 * ParamsControls from the settings and StoreSettings writes one back. The choose and typed
 * handlers each change one setting at once and request the matching redraw kind. Typed and listed
 * resolutions pass through the same clamp, whose upper end comes from the driver's resolutionInfo.
 * Reset and the recommended presets rewrite several settings and return the controls the page must
 * refresh.
 */
#include "sheets/params_page.h"

#include <algorithm>
#include <charconv>

#include "resources/strings.h"

namespace pelvane {

namespace {

constexpr std::array<int, 12> kResolutionSteps{50, 100, 150, 200, 300, 400, 600, 1200, 2400, 4800, 9600, 12000};
constexpr int kSmallestMaxResolution = 200;
constexpr int kUserDefinedText = 2325;
constexpr std::string_view kNoModeChecked = "coding error #9606172730";

// An entry with popup false, here the Advanced button, opens an ordinary help topic instead of a
// pop-up at the control.
constexpr auto kParamsHelp = std::to_array<HelpEntry>({
    {1010, 19065},        {1011, 19065},  {1013, 19066},  {1017, 17052}, {1042, 17052}, {1099, 17052},
    {1020, 17053},        {1053, 17053},  {1067, 17053},  {1021, 17058}, {1022, 17057}, {1023, 17055},
    {1064, 17056},        {1068, 78010, false},           {1097, 17051}, {1131, 17051}, {1132, 17051},
    {1133, 17051},        {1134, 17051},
});

// The text as a signed integer; 0 for anything that is not one.
long signedNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Spaces are trimmed first and one leading '+' is dropped, because from_chars refuses both; "
  // +300 " gives 300.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text that parses only in part counts as no number, so "300dpi" gives 0, which
  // limitedResolution then refuses.
  return error == std::errc{} && end == text.data() + text.size() ? value : 0;
}

// The id of the radio that shows `scanMode`; 0 for a mode no radio shows.
int modeRadioOf(std::int16_t scanMode) {
  const auto radio = std::ranges::find(kModeRadios, scanMode, &ModeRadio::scanMode);
  return radio == kModeRadios.end() ? 0 : radio->id;
}

}  // namespace

ParamsModel::ParamsModel(ScanSettings& settings, const DriverTable& driver, RedrawRequest redraw)
    : settings_(settings), driver_(driver), redraw_(std::move(redraw)) {}

void ParamsModel::redraw(RedrawKind kind) const {
  if (redraw_) redraw_(kind);
}

bool ParamsModel::colourCapable() const { return driver_.colourCapable(); }

int ParamsModel::maxResolution() const {
  short max = 0;
  short min = 0;
  short step = 0;
  // Without a resolutionInfo entry, max stays 0 and the floor of 200 is used.
  if (driver_.resolutionInfo) driver_.resolutionInfo(&max, &min, &step);
  return std::max<int>(max, kSmallestMaxResolution);
}

std::vector<int> ParamsModel::resolutionList() const {
  const int max = maxResolution();
  std::vector<int> list;
  for (int step : kResolutionSteps) {
    if (step > max) break;
    list.push_back(step);
  }
  // The list is never empty here, since max is at least 200 and the first step is 50. A driver
  // maximum of 250 gives 50, 100, 150, 200, then 250 appended.
  if (list.back() < max) list.push_back(max);
  return list;
}

std::vector<std::string> ParamsModel::scanAreaItems() {
  std::vector<std::string> items{std::string(loadString(kUserDefinedText))};
  for (const PaperSizePreset& preset : kPaperSizePresets) items.emplace_back(preset.menuText);
  return items;
}

int ParamsModel::scanAreaItem() const { return matchScanSize(settings_); }

std::optional<std::int16_t> ParamsModel::limitedResolution(long value) const {
  // Zero, negative and unparsable input are refused; other values are clamped, so 30 becomes 50
  // and 20000 becomes 1200 under a driver maximum of 1200.
  if (value <= 0) return std::nullopt;
  return static_cast<std::int16_t>(std::clamp<long>(value, kMinimumResolution, maxResolution()));
}

ParamsControls ParamsModel::ShowSettings() {
  ParamsControls controls;
  controls.checkedMode = modeRadioOf(settings_.scanMode);
  controls.resolutionText = std::to_string(settings_.resolution);
  controls.deskew = settings_.deskew != 0;
  controls.compress = settings_.compress != 0;
  controls.trimEdge = settings_.trimEdge != 0;
  controls.multipleScan = settings_.scanPage != 0;
  redraw(RedrawKind::Settings);
  return controls;
}

void ParamsModel::StoreSettings(const ParamsControls& controls) {
  const auto radio = std::ranges::find(kModeRadios, controls.checkedMode, &ModeRadio::id);
  // With no known radio checked the error is shown and the previous scan mode is kept.
  if (radio == kModeRadios.end()) {
    showCodingError(kNoModeChecked);
  } else {
    settings_.scanMode = radio->scanMode;
  }
  // Refused resolution text leaves the stored resolution unchanged rather than writing 0.
  if (const auto resolution = limitedResolution(signedNumber(controls.resolutionText))) {
    settings_.resolution = *resolution;
  }
  settings_.scanPage = controls.multipleScan ? 1 : 0;
  settings_.deskew = controls.deskew ? 1 : 0;
  settings_.compress = controls.compress ? 1 : 0;
  settings_.trimEdge = controls.trimEdge ? 1 : 0;
}

void ParamsModel::chooseMode(int radioId) {
  const auto radio = std::ranges::find(kModeRadios, radioId, &ModeRadio::id);
  if (radio == kModeRadios.end()) return;
  settings_.scanMode = radio->scanMode;
  redraw(RedrawKind::ScanMode);
}

void ParamsModel::chooseResolutionItem(int index) {
  // The extra maximum item stands at the index of the next larger step, which the limit turns into maxRes.
  if (index < 0 || index >= static_cast<int>(kResolutionSteps.size())) return;
  // With a driver maximum of 250 the appended item is index 4, whose step 300 clamps to 250.
  if (const auto resolution = limitedResolution(kResolutionSteps[static_cast<std::size_t>(index)])) {
    settings_.resolution = *resolution;
  }
  redraw(RedrawKind::Resolution);
}

std::optional<std::string> ParamsModel::resolutionTyped(std::string_view text) {
  const auto resolution = limitedResolution(signedNumber(text));
  // On refusal nothing is stored and no redraw is requested; on success the returned text is the
  // clamped value, so 99999 shows as the maximum.
  if (!resolution) return std::nullopt;
  settings_.resolution = *resolution;
  redraw(RedrawKind::Resolution);
  return std::to_string(*resolution);
}

void ParamsModel::chooseScanArea(int item) {
  // Item 0 is "User Defined", which has no size to set, so it changes nothing and asks for no
  // redraw.
  if (item <= 0) return;
  setScanSize(settings_, item);
  redraw(RedrawKind::ScanArea);
}

ParamsControls ParamsModel::resetParameters() {
  settings_.scanMode = kModeBlackWhite;
  settings_.resolution = 100;
  settings_.deskew = 0;
  settings_.trimEdge = 0;
  settings_.compress = 0;
  settings_.autoScan = 0;
  settings_.scanPage = 1;
  settings_.halftone = 1;
  settings_.threshold = 128;
  settings_.qualityScan = 0;
  settings_.paperType = 0;
  settings_.exposureTime = 0;
  settings_.paperSource = 0;
  // ShowSettings runs before chosenPreset is cleared, and its Settings redraw is the only redraw a
  // reset requests.
  ParamsControls controls = ShowSettings();
  chosenPreset = 0;
  return controls;
}

ParamsControls ParamsModel::applyRecommendation(int index) {
  // The dialog's choice is 0-based while presets count from 1, so index 2 applies preset 3.
  const int preset = index + 1;
  applyRecommendedPreset(settings_, driver_, preset);
  // Only mode, resolution, deskew and compress are filled; trimEdge and multipleScan keep their
  // false defaults and are not meant to be shown.
  ParamsControls controls;
  controls.checkedMode = modeRadioOf(settings_.scanMode);
  controls.resolutionText = std::to_string(settings_.resolution);
  controls.deskew = settings_.deskew != 0;
  controls.compress = settings_.compress != 0;
  redraw(RedrawKind::Settings);
  chosenPreset = static_cast<std::int16_t>(preset);
  return controls;
}

AdvancedValues ParamsModel::advancedValues() const {
  return {settings_.qualityScan, settings_.threshold,   settings_.halftone,
          settings_.paperType,   settings_.paperSource, settings_.exposureTime};
}

void ParamsModel::takeAdvancedValues(const AdvancedValues& values) {
  settings_.qualityScan = values.qualityScan;
  settings_.threshold = values.threshold;
  settings_.halftone = values.halftone;
  settings_.paperType = values.paperType;
  settings_.paperSource = values.paperSource;
  settings_.exposureTime = values.exposureTime;
}

std::span<const HelpEntry> ParamsModel::helpTable() { return kParamsHelp; }

}  // namespace pelvane
