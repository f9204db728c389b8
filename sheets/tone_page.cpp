/*
 * Keeps the state behind the tone filter page: TonePageModel edits the ChannelTone of the selected
 * channel inside the shared ScanSettings, hands the controls a fresh ToneView after each change
 * and asks its redraw callback to repaint the preview. The constructor reads the driver's filter
 * names once. show() is called when the page becomes active; chooseChannel, sliderMoved,
 * setInversion and reset then change the settings. curves() turns the driver's adjustment table,
 * or an identity table without one, into polylines for the curve frame.
 */
#include "sheets/tone_page.h"

#include <array>
#include <cstdio>
#include <numeric>

#include "resources/strings.h"

namespace pelvane {

namespace {

// String resource loaded as the first filter item, so a filterType of 0 selects it and the
// driver's names start at index 1.
constexpr int kNoneText = 2321;
constexpr std::size_t kFilterNamesSize = 260;
// The value reset() writes into every entry of settings_.tone, the "All" entry included.
constexpr ChannelTone kNeutralTone{0, 0, 10, 255, 0};
constexpr std::string_view kBadChannelButton = "coding error #9606191517";
constexpr std::string_view kBadCurve = "coding error# 9606231718";

// Indexed by the tone number passed to curve(), so the order must follow kToneAll, then the red,
// green and blue channels.
constexpr std::array<COLORREF, 4> kCurvePens{rgbColor(0, 0, 0), rgbColor(255, 0, 0), rgbColor(0, 255, 0),
                                             rgbColor(0, 0, 255)};

// Topics shared by both pages, then each page's own.
constexpr auto kToneHelpQuillet = std::to_array<HelpEntry>({
    {1019, 17073}, {1023, 17073}, {1113, 17073}, {1020, 17075}, {1024, 17075}, {1114, 17075}, {1021, 17076},
    {1025, 17076}, {1115, 17076}, {1022, 17078}, {1028, 17078}, {1045, 17078}, {1027, 17079}, {1031, 17079},
    {1046, 17079}, {1057, 17077}, {1081, 17077}, {1082, 17077}, {1083, 17077}, {1084, 17077}, {1026, 19063},
    {1069, 78011}, {1101, 78011}, {1102, 78011}, {1032, 19056}, {1033, 17074},
});
// The same controls as the Quillet table, except that the inversion and filter controls get other
// topics, and the curve frame and Reset button (tone_id::kCurve, kReset) have no entry.
constexpr auto kToneHelpLarkspire = std::to_array<HelpEntry>({
    {1019, 17073}, {1023, 17073}, {1113, 17073}, {1020, 17075}, {1024, 17075}, {1114, 17075}, {1021, 17076},
    {1025, 17076}, {1115, 17076}, {1022, 17078}, {1028, 17078}, {1045, 17078}, {1027, 17079}, {1031, 17079},
    {1046, 17079}, {1057, 17077}, {1081, 17077}, {1082, 17077}, {1083, 17077}, {1084, 17077}, {1026, 17071},
    {1069, 17072}, {1101, 17072}, {1102, 17072},
});

// Guards every index into settings_.tone by the stored channel.
bool validChannel(int channel) { return channel >= kToneAll && channel <= kToneBlue; }

}  // namespace

// Picks the format by comparing member pointers, so a slider keeps its format wherever it sits in
// kToneSliders. Gamma is stored in tenths: position 15 shows " 1.5". Brightness and contrast show
// a percentage such as "-20%". Highlight and shadow are padded to three places, so 7 shows "  7".
std::string toneSliderText(const ToneSlider& slider, int position) {
  std::array<char, 16> text{};
  if (slider.field == &ChannelTone::gamma) {
    std::snprintf(text.data(), text.size(), "%4.1f", position * 0.1);
  } else if (slider.field == &ChannelTone::bright || slider.field == &ChannelTone::contrast) {
    std::snprintf(text.data(), text.size(), "%d%%", position);
  } else {
    std::snprintf(text.data(), text.size(), "%3d", position);
  }
  return text.data();
}

// filterNames fills the buffer and returns the count, which is passed on to splitNameList. Because
// the loaded string is pushed first, an index into filterItems_ equals the stored filterType.
TonePageModel::TonePageModel(ScanSettings& settings, const DriverTable& driver, PageStyle style,
                             RedrawRequest redraw)
    : settings_(settings), driver_(driver), style_(style), redraw_(std::move(redraw)) {
  std::array<char, kFilterNamesSize> names{};
  const short count = driver_.filterNames(names.data());
  filterItems_ = {std::string(loadString(kNoneText))};
  for (std::string& name : splitNameList(names.data(), names.size() - 1, count)) {
    filterItems_.push_back(std::move(name));
  }
}

// An empty callback means nothing is repainted.
void TonePageModel::redraw() const {
  if (redraw_) redraw_(RedrawKind::Tone);
}

// Builds a snapshot from the settings alone. A filterType outside the list, such as -1 or an index
// past the driver's names, shows as item 0. When the channel is out of range, the positions stay 0
// and the texts stay empty.
ToneView TonePageModel::view() const {
  ToneView view;
  view.colourChannels = settings_.scanMode == kModeTrueColour;
  view.channel = settings_.channel;
  view.inversion = settings_.inversion != 0;
  view.filterSelection =
      settings_.filterType >= 0 && settings_.filterType < static_cast<int>(filterItems_.size()) ? settings_.filterType
                                                                                               : 0;
  if (validChannel(settings_.channel)) {
    const ChannelTone& tone = settings_.tone[settings_.channel];
    for (std::size_t i = 0; i < kToneSliders.size(); ++i) {
      // Read through the slider's member pointer, so positions[i] and texts[i] line up with
      // kToneSliders[i].
      view.positions[i] = tone.*kToneSliders[i].field;
      view.texts[i] = toneSliderText(kToneSliders[i], view.positions[i]);
    }
  }
  return view;
}

// Only true colour has separate R, G and B channels, so any other mode is forced back to "All"
// before the controls are filled. Going through chooseChannel also triggers a redraw.
ToneView TonePageModel::show() {
  if (settings_.scanMode != kModeTrueColour) settings_.channel = kToneAll;
  return chooseChannel(settings_.channel);
}

// An out-of-range channel shows the error and returns the view unchanged, with no write and no
// redraw.
ToneView TonePageModel::chooseChannel(int channel) {
  if (!validChannel(channel)) {
    showCodingError(kBadChannelButton);
    return view();
  }
  settings_.channel = static_cast<std::int16_t>(channel);
  redraw();
  return view();
}

// at() throws std::out_of_range for an index of 5 or more. The position is stored as given, so
// only the slider's own minimum and maximum bound it.
std::string TonePageModel::sliderMoved(std::size_t index, int position, bool tracking) {
  const ToneSlider& slider = kToneSliders.at(index);
  if (!validChannel(settings_.channel)) {
    showCodingError(slider.badChannel);
    return {};
  }
  settings_.tone[settings_.channel].*slider.field = static_cast<std::int16_t>(position);
  // During a drag the value is stored but nothing is repainted; the final call with tracking false
  // does the redraw.
  if (!tracking) redraw();
  return toneSliderText(slider, position);
}

void TonePageModel::setInversion(bool checked) {
  settings_.inversion = checked ? 1 : 0;
  redraw();
}

// On the Larkspire page the inversion is left as setInversion last wrote it.
void TonePageModel::leave(int filterSelection, bool inversionChecked) {
  settings_.filterType = static_cast<std::int16_t>(filterSelection);
  if (style_ == PageStyle::Quillet) settings_.inversion = inversionChecked ? 1 : 0;
}

// Also clears colorMatch, which this page never shows. show() then fills the controls and redraws.
ToneView TonePageModel::reset() {
  settings_.filterType = 0;
  settings_.inversion = 0;
  settings_.colorMatch = 0;
  settings_.channel = kToneAll;
  for (ChannelTone& tone : settings_.tone) tone = kNeutralTone;
  return show();
}

// table maps each input level 0..255 to an output level. The curve spans x = 2 to width-3, with
// output 0 at y = height-3 and output 255 at y = 2. For example, with width 104 and height 105, i
// = 50 reads table[255*50/99] = table[128]; if that entry holds 128, the point is (52, 102 -
// 100*128/255) = (52, 52).
ToneCurve TonePageModel::curve(int number, int width, int height) const {
  std::array<std::uint8_t, 256> table{};
  // number is not checked here; curves() passes only kToneAll and the red to blue range.
  const ChannelTone& tone = settings_.tone[number];
  if (driver_.adjustChannelValue) {
    driver_.adjustChannelValue(table.data(), tone.bright, tone.contrast, tone.gamma, tone.highlight,
                                   tone.shadow);
  } else {
    std::iota(table.begin(), table.end(), std::uint8_t{0});
  }
  const int a = height - 5;
  const int y0 = height - 3;
  const int n = width - 4;
  ToneCurve curve{kCurvePens[static_cast<std::size_t>(number)], {}};
  curve.points.emplace_back(2, y0 - a * table[0] / 255);
  for (int i = 1; i < n; ++i) curve.points.emplace_back(i + 2, y0 - a * table[255 * i / (n - 1)] / 255);
  return curve;
}

// Picking any one colour channel draws all three colour curves. Frames under 6 pixels either way
// give no curves; this keeps n-1 at least 1 for the division in curve().
std::vector<ToneCurve> TonePageModel::curves(int width, int height) const {
  std::vector<ToneCurve> list;
  if (width < 6 || height < 6) return list;
  if (settings_.channel == kToneAll) {
    list.push_back(curve(kToneAll, width, height));
  } else if (validChannel(settings_.channel)) {
    for (int number = kToneRed; number <= kToneBlue; ++number) list.push_back(curve(number, width, height));
  } else {
    showCodingError(kBadCurve);
  }
  return list;
}

// Every style other than Quillet gets the Larkspire table.
std::span<const HelpEntry> TonePageModel::helpTable() const {
  return style_ == PageStyle::Quillet ? std::span<const HelpEntry>(kToneHelpQuillet)
                                      : std::span<const HelpEntry>(kToneHelpLarkspire);
}

}  // namespace pelvane
