/*
 * Keeps the SANE option descriptors and current values for one scanner. The constructor builds the
 * resolution word list and the halftone name list from DriverRanges, then describe fills the
 * descriptors, which point into those lists, and setActivity enables options by mode. set rejects
 * options that are not soft-selectable or are inactive, matches strings against their list, fits
 * words onto their list or range, and reports SANE_INFO_INEXACT and reload flags. settings turns
 * the values into a Q480X_ScanSettings in hundredths of an inch, and estimatedPage derives the
 * expected pixel size from it.
 */
#include "sane/options.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace sane_q480x {

namespace {

// The order must follow Mode: get indexes this list by the mode's value and set casts the matched
// index back to a Mode. The null ends the SANE string list.
constexpr const char* kModeNames[] = {SANE_VALUE_SCAN_MODE_COLOR, SANE_VALUE_SCAN_MODE_GRAY,
                                      SANE_VALUE_SCAN_MODE_LINEART, SANE_VALUE_SCAN_MODE_HALFTONE, nullptr};
// The only source; set accepts its name but stores nothing.
constexpr const char* kSourceNames[] = {"ADF", nullptr};

// The bed in hundredths of an inch: the width and the longest sheet; an area may
// start no lower than kLowestTop.
constexpr int kBedWidth = 850;
// 1400 hundredths is a 14-inch sheet; kLowestTop keeps at least 0.2 inch below the highest allowed
// top edge.
constexpr int kBedLength = 1400;
constexpr int kLowestTop = 1380;
constexpr int kLetterWidth = 850;
constexpr int kLetterLength = 1100;

// 25.4 mm per inch divided by 100.
constexpr double kMillimetresPerHundredth = 0.254;

// For example kBedWidth, 850 hundredths, becomes 215.9 mm in SANE fixed point.
constexpr SANE_Fixed millimetres(int hundredths) { return SANE_FIX(hundredths * kMillimetresPerHundredth); }

// A quant of 0 means the geometry ranges have no step.
constexpr SANE_Range kWidthRange{0, millimetres(kBedWidth), 0};
constexpr SANE_Range kTopRange{0, millimetres(kLowestTop), 0};
constexpr SANE_Range kLengthRange{0, millimetres(kBedLength), 0};
constexpr SANE_Range kToneRange{-100, 100, 1};
// Gamma from 0.1 to 9.9; settings sends it to the driver multiplied by ten, so 1 to 99.
constexpr SANE_Range kGammaRange{SANE_FIX(0.1), SANE_FIX(9.9), 0};
constexpr SANE_Range kThresholdRange{0, 255, 1};

// Every value option the front end may set is both settable and readable.
constexpr int kCapsSettable = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;

// The settable options whose values lie in a fixed range.
struct RangedOption {
  Option option;
  const char* name;
  const char* title;
  const char* desc;
  SANE_Value_Type type;
  SANE_Unit unit;
  const SANE_Range* range;
};

// describe stores each entry at its own option index, so the table's order does not matter.
constexpr RangedOption kRangedOptions[] = {
    {kTopLeftX, SANE_NAME_SCAN_TL_X, SANE_TITLE_SCAN_TL_X, SANE_DESC_SCAN_TL_X, SANE_TYPE_FIXED, SANE_UNIT_MM,
     &kWidthRange},
    {kTopLeftY, SANE_NAME_SCAN_TL_Y, SANE_TITLE_SCAN_TL_Y, SANE_DESC_SCAN_TL_Y, SANE_TYPE_FIXED, SANE_UNIT_MM,
     &kTopRange},
    {kBottomRightX, SANE_NAME_SCAN_BR_X, SANE_TITLE_SCAN_BR_X, SANE_DESC_SCAN_BR_X, SANE_TYPE_FIXED, SANE_UNIT_MM,
     &kWidthRange},
    {kBottomRightY, SANE_NAME_SCAN_BR_Y, SANE_TITLE_SCAN_BR_Y, SANE_DESC_SCAN_BR_Y, SANE_TYPE_FIXED, SANE_UNIT_MM,
     &kLengthRange},
    {kBrightness, SANE_NAME_BRIGHTNESS, SANE_TITLE_BRIGHTNESS, SANE_DESC_BRIGHTNESS, SANE_TYPE_INT, SANE_UNIT_NONE,
     &kToneRange},
    {kContrast, SANE_NAME_CONTRAST, SANE_TITLE_CONTRAST, SANE_DESC_CONTRAST, SANE_TYPE_INT, SANE_UNIT_NONE,
     &kToneRange},
    {kGamma, SANE_NAME_ANALOG_GAMMA, SANE_TITLE_ANALOG_GAMMA, SANE_DESC_ANALOG_GAMMA, SANE_TYPE_FIXED,
     SANE_UNIT_NONE, &kGammaRange},
    {kThreshold, SANE_NAME_THRESHOLD, SANE_TITLE_THRESHOLD, SANE_DESC_THRESHOLD, SANE_TYPE_INT, SANE_UNIT_NONE,
     &kThresholdRange},
};

// Group headings carry no value and have no capabilities.
SANE_Option_Descriptor group(const char* title) {
  SANE_Option_Descriptor d{};
  d.name = "";
  d.title = title;
  d.desc = "";
  d.type = SANE_TYPE_GROUP;
  d.cap = 0;
  return d;
}

// Every option starts with one word of value; withList and the button override the size.
SANE_Option_Descriptor option(const char* name, const char* title, const char* desc, SANE_Value_Type type,
                              SANE_Unit unit, int cap) {
  SANE_Option_Descriptor d{};
  d.name = name;
  d.title = title;
  d.desc = desc;
  d.type = type;
  d.unit = unit;
  d.size = sizeof(SANE_Word);
  d.cap = cap;
  return d;
}

SANE_Option_Descriptor withRange(SANE_Option_Descriptor d, const SANE_Range* range) {
  d.constraint_type = SANE_CONSTRAINT_RANGE;
  d.constraint.range = range;
  return d;
}

// String option sizes include the terminating null, so the source list {"ADF"} gives size 4.
SANE_Option_Descriptor withList(SANE_Option_Descriptor d, const char* const* list) {
  d.constraint_type = SANE_CONSTRAINT_STRING_LIST;
  d.constraint.string_list = list;
  std::size_t longest = 0;
  for (const char* const* item = list; *item; ++item) longest = std::max(longest, std::strlen(*item));
  d.size = static_cast<SANE_Int>(longest + 1);
  return d;
}

// Exact, case-sensitive match; -1 when the value is not on the list.
int indexIn(const char* const* list, const char* value) {
  for (int i = 0; list[i]; ++i)
    if (std::strcmp(list[i], value) == 0) return i;
  return -1;
}

// A value brought into its range and onto its step; true when it changed.
bool fitRange(const SANE_Range& range, SANE_Word& value) {
  // With min 0 and quant 10, 14 rounds down to 10 and 15 up to 20; the step result is capped again
  // at max.
  SANE_Word fitted = std::clamp(value, range.min, range.max);
  if (range.quant > 0) {
    const SANE_Word steps = (fitted - range.min + range.quant / 2) / range.quant;
    fitted = std::min(range.min + steps * range.quant, range.max);
  }
  // std::exchange returns the old value, so the comparison tells whether fitting changed it.
  return std::exchange(value, fitted) != fitted;
}

// Hundredths of an inch that hold one pixel at `dpi`.
int minimumSpan(int dpi) { return (100 + dpi - 1) / dpi; }

// Widens [low, high] to `span`, downwards where `limit` stops it growing.
void widenToSpan(int& low, int& high, int span, int limit) {
  // Example: at 50 dpi the span is 2; left = right = 850 with limit 850 makes high 850 and low
  // 848.
  if (high - low >= span) return;
  high = std::min(low + span, limit);
  low = high - span;
}

// Inactivity is a capability bit; set refuses any option that has it.
void setActive(SANE_Option_Descriptor& d, bool active) {
  if (active)
    d.cap &= ~SANE_CAP_INACTIVE;
  else
    d.cap |= SANE_CAP_INACTIVE;
}

}  // namespace

// Rounds to the nearest hundredth: 215.9 mm gives 850.
int hundredthsOfInch(SANE_Fixed millimetres) {
  return static_cast<int>(std::lround(SANE_UNFIX(millimetres) / kMillimetresPerHundredth));
}

// The default resolution is 300 dpi clamped into the driver's range and then moved onto the list.
Options::Options(DriverRanges ranges)
    : ranges_(std::move(ranges)),
      resolution_(std::clamp(300, ranges_.minResolution, ranges_.maxResolution)),
      area_{0, 0, millimetres(kLetterWidth), millimetres(kLetterLength)} {
  // The names stay owned by ranges_, so these pointers last as long as the Options; the trailing
  // null ends the SANE list.
  for (const std::string& name : ranges_.halftoneNames) halftoneList_.push_back(name.c_str());
  halftoneList_.push_back(nullptr);
  // A list rather than a stepped range: front ends such as simple-scan pick from a list
  // but take a range's maximum.
  resolutionList_.push_back(0);
  // A step of 0 or less is taken as 1 so the loop ends; 75 to 600 in steps of 75 yields eight
  // entries.
  for (int dpi = ranges_.minResolution; dpi <= ranges_.maxResolution; dpi += std::max(ranges_.resolutionStep, 1))
    resolutionList_.push_back(dpi);
  // A SANE word list starts with its count; nearestResolution reads entry 1, so at least one
  // resolution must be listed.
  resolutionList_[0] = static_cast<SANE_Word>(resolutionList_.size() - 1);
  resolution_ = nearestResolution(resolution_);
  // Must follow the list building, because the descriptors keep pointers to the vectors' data,
  // which must not be resized afterwards.
  describe();
  setActivity();
}

void Options::describe() {
  auto& d = descriptors_;
  d[kOptionCount] = option(SANE_NAME_NUM_OPTIONS, SANE_TITLE_NUM_OPTIONS, SANE_DESC_NUM_OPTIONS, SANE_TYPE_INT,
                           SANE_UNIT_NONE, SANE_CAP_SOFT_DETECT);
  d[kGroupStandard] = group(SANE_TITLE_STANDARD);
  d[kPreview] = option(SANE_NAME_PREVIEW, SANE_TITLE_PREVIEW, SANE_DESC_PREVIEW, SANE_TYPE_BOOL, SANE_UNIT_NONE,
                       kCapsSettable);
  d[kMode] = withList(option(SANE_NAME_SCAN_MODE, SANE_TITLE_SCAN_MODE, SANE_DESC_SCAN_MODE, SANE_TYPE_STRING,
                             SANE_UNIT_NONE, kCapsSettable),
                      kModeNames);
  d[kResolution] = option(SANE_NAME_SCAN_RESOLUTION, SANE_TITLE_SCAN_RESOLUTION, SANE_DESC_SCAN_RESOLUTION,
                          SANE_TYPE_INT, SANE_UNIT_DPI, kCapsSettable);
  d[kResolution].constraint_type = SANE_CONSTRAINT_WORD_LIST;
  d[kResolution].constraint.word_list = resolutionList_.data();
  d[kSource] = withList(option(SANE_NAME_SCAN_SOURCE, SANE_TITLE_SCAN_SOURCE, SANE_DESC_SCAN_SOURCE, SANE_TYPE_STRING,
                               SANE_UNIT_NONE, kCapsSettable),
                        kSourceNames);
  d[kGroupGeometry] = group(SANE_TITLE_GEOMETRY);
  d[kGroupEnhancement] = group(SANE_TITLE_ENHANCEMENT);
  for (const RangedOption& o : kRangedOptions)
    d[o.option] = withRange(option(o.name, o.title, o.desc, o.type, o.unit, kCapsSettable), o.range);
  d[kHalftonePattern] = withList(option(SANE_NAME_HALFTONE_PATTERN, SANE_TITLE_HALFTONE_PATTERN,
                                        SANE_DESC_HALFTONE_PATTERN, SANE_TYPE_STRING, SANE_UNIT_NONE, kCapsSettable),
                                 halftoneList_.data());
  d[kGroupSensors] = group(SANE_TITLE_SENSORS);
  d[kPageLoaded] = option(SANE_NAME_PAGE_LOADED, SANE_TITLE_PAGE_LOADED, SANE_DESC_PAGE_LOADED, SANE_TYPE_BOOL,
                          SANE_UNIT_NONE, SANE_CAP_SOFT_DETECT);
  d[kGroupAdvanced] = group(SANE_TITLE_ADVANCED);
  d[kCalibrate] = option("calibrate", "Calibrate",
                         "Calibrates the scanner with the white calibration sheet in the feeder.", SANE_TYPE_BUTTON,
                         SANE_UNIT_NONE, kCapsSettable | SANE_CAP_ADVANCED);
  // A button has no value.
  d[kCalibrate].size = 0;
  // With no halftone names the option keeps size 1, enough for the empty string get copies, and
  // stays inactive.
  if (ranges_.halftoneNames.empty()) d[kHalftonePattern].size = 1;
}

void Options::setActivity() {
  // Halftone output ignores the tone controls; the threshold only acts in lineart.
  setActive(descriptors_[kBrightness], mode_ != Mode::Halftone);
  setActive(descriptors_[kContrast], mode_ != Mode::Halftone);
  setActive(descriptors_[kGamma], mode_ != Mode::Halftone);
  setActive(descriptors_[kThreshold], mode_ == Mode::Lineart);
  setActive(descriptors_[kHalftonePattern], mode_ == Mode::Halftone && !ranges_.halftoneNames.empty());
}

// A value brought onto its list or into its range; true when it changed.
bool Options::fitted(int option, SANE_Word& value) const {
  // Resolution snaps to the nearest listed value; options with no range constraint, such as
  // preview, pass through unchanged.
  if (option == kResolution) {
    const SANE_Word nearest = nearestResolution(value);
    return std::exchange(value, nearest) != nearest;
  }
  const SANE_Option_Descriptor& d = descriptors_[static_cast<std::size_t>(option)];
  return d.constraint_type == SANE_CONSTRAINT_RANGE && fitRange(*d.constraint.range, value);
}

// Ties keep the earlier, lower entry because the comparison is strict: with 100 and 200 listed,
// 150 gives 100.
SANE_Word Options::nearestResolution(SANE_Word asked) const {
  SANE_Word nearest = resolutionList_[1];
  for (std::size_t i = 2; i < resolutionList_.size(); ++i)
    if (std::abs(static_cast<long>(resolutionList_[i]) - asked) < std::abs(static_cast<long>(nearest) - asked))
      nearest = resolutionList_[i];
  return nearest;
}

const SANE_Option_Descriptor* Options::descriptor(int option) const {
  // Returns null for any index outside the option table.
  if (option < 0 || option >= kNumberOfOptions) return nullptr;
  return &descriptors_[static_cast<std::size_t>(option)];
}

SANE_Status Options::get(int option, void* value) const {
  auto* word = static_cast<SANE_Word*>(value);
  switch (option) {
    case kOptionCount: *word = kNumberOfOptions; break;
    case kPreview: *word = preview_; break;
    // String values are copied with strcpy, so the caller's buffer must hold the descriptor's
    // size.
    case kMode: std::strcpy(static_cast<char*>(value), kModeNames[static_cast<int>(mode_)]); break;
    case kResolution: *word = resolution_; break;
    case kSource: std::strcpy(static_cast<char*>(value), kSourceNames[0]); break;
    case kTopLeftX:
    case kTopLeftY:
    case kBottomRightX:
    // area_ holds left, top, right, bottom in the order of these four consecutive options.
    case kBottomRightY: *word = area_[option - kTopLeftX]; break;
    case kBrightness: *word = brightness_; break;
    case kContrast: *word = contrast_; break;
    case kGamma: *word = gamma_; break;
    case kThreshold: *word = threshold_; break;
    case kHalftonePattern:
      // halftoneList_[0] is null only when the driver offered no halftone names.
      std::strcpy(static_cast<char*>(value), halftoneList_[0] ? halftoneList_[static_cast<std::size_t>(halftone_)] : "");
      break;
    default: return SANE_STATUS_INVAL;
  }
  return SANE_STATUS_GOOD;
}

SANE_Status Options::set(int option, void* value, SANE_Int* info) {
  const SANE_Option_Descriptor& d = descriptors_[static_cast<std::size_t>(option)];
  // The option count, group headings and page-loaded sensor lack soft-select and are refused here,
  // as is any inactive option.
  if (!SANE_OPTION_IS_SETTABLE(d.cap) || !SANE_OPTION_IS_ACTIVE(d.cap)) return SANE_STATUS_INVAL;
  SANE_Int changes = 0;
  if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST) {
    const int index = indexIn(d.constraint.string_list, static_cast<const char*>(value));
    if (index < 0) return SANE_STATUS_INVAL;
    if (option == kMode) {
      // A new mode changes which options are active and the frame format, so both reloads are
      // flagged.
      if (static_cast<int>(mode_) != index) changes |= SANE_INFO_RELOAD_OPTIONS | SANE_INFO_RELOAD_PARAMS;
      mode_ = static_cast<Mode>(index);
      setActivity();
    } else if (option == kHalftonePattern) {
      // The list index is kept; settings passes it to the driver one higher.
      halftone_ = index;
    }
  } else {
    SANE_Word word = *static_cast<SANE_Word*>(value);
    // A fitted value is written back into the caller's buffer, as SANE expects with
    // SANE_INFO_INEXACT.
    if (fitted(option, word)) {
      changes |= SANE_INFO_INEXACT;
      *static_cast<SANE_Word*>(value) = word;
    }
    switch (option) {
      case kPreview:
        // Preview takes only SANE_TRUE or SANE_FALSE.
        if (word != SANE_TRUE && word != SANE_FALSE) return SANE_STATUS_INVAL;
        preview_ = word;
        changes |= SANE_INFO_RELOAD_PARAMS;
        break;
      case kResolution: resolution_ = word; changes |= SANE_INFO_RELOAD_PARAMS; break;
      case kTopLeftX:
      case kTopLeftY:
      case kBottomRightX:
      case kBottomRightY: area_[option - kTopLeftX] = word; changes |= SANE_INFO_RELOAD_PARAMS; break;
      // Tone settings alter pixel values but not the frame size, so no reload is flagged.
      case kBrightness: brightness_ = word; break;
      case kContrast: contrast_ = word; break;
      case kGamma: gamma_ = word; break;
      case kThreshold: threshold_ = word; break;
      default: return SANE_STATUS_INVAL;
    }
  }
  // info is optional in SANE, so it is written only when given.
  if (info) *info = changes;
  return SANE_STATUS_GOOD;
}

PixelLayout Options::layout() const {
  switch (mode()) {
    case Mode::Colour: return PixelLayout::Colour;
    case Mode::Gray: return PixelLayout::Gray;
    // Lineart is scanned as gray and thresholded by the backend.
    case Mode::Lineart: return PixelLayout::Threshold;
    case Mode::Halftone: return PixelLayout::Bits;
  }
  // Reached only if mode_ holds a value outside the enum.
  return PixelLayout::Gray;
}

Q480X_ScanSettings Options::settings() const {
  Q480X_ScanSettings s{};
  // Lineart is thresholded here from gray lines, so that the threshold, brightness,
  // contrast and gamma all act on it.
  switch (mode()) {
    case Mode::Colour: s.scanMode = Q480X_MODE_TRUE_COLOUR; break;
    case Mode::Gray:
    case Mode::Lineart: s.scanMode = Q480X_MODE_GRAY; break;
    case Mode::Halftone: s.scanMode = Q480X_MODE_HALFTONE; break;
  }
  // Preview scans at the driver's preview resolution, ignoring the chosen one.
  const int resolution = preview_ ? ranges_.previewResolution : resolution_;
  s.resolution = static_cast<std::int16_t>(resolution);
  // A gamma of 2.2 becomes 22.
  const auto gamma10 = static_cast<std::int16_t>(std::lround(SANE_UNFIX(gamma_) * 10));
  for (Q480X_ChannelTone& tone : s.tone)
    tone = {static_cast<std::int16_t>(brightness_), static_cast<std::int16_t>(contrast_), gamma10, 255, 0};
  s.halftone = static_cast<std::int16_t>(halftone_ + 1);
  s.threshold = static_cast<std::int16_t>(threshold_);
  s.channel = Q480X_CHANNEL_ALL;
  s.paperSource = 1;

  // Corners given the wrong way round are swapped; an area spans at least one pixel
  // each way at the resolution asked, so no area makes an empty page.
  const int span = minimumSpan(resolution);
  // Fixed-point millimetres go back to whole hundredths of an inch for the driver.
  const int x0 = hundredthsOfInch(area_[0]), x1 = hundredthsOfInch(area_[2]);
  const int y0 = hundredthsOfInch(area_[1]), y1 = hundredthsOfInch(area_[3]);
  int left = std::min(x0, x1), right = std::max(x0, x1);
  // The top edge is capped at kLowestTop: y0 = y1 = 1400 gives top 1380 and bottom 1400.
  int top = std::min({y0, y1, kLowestTop}), bottom = std::max(y0, y1);
  // Widening is pushed downward at the bed's edge, so the area keeps its minimum span inside the
  // bed.
  widenToSpan(left, right, span, kBedWidth);
  widenToSpan(top, bottom, span, kBedLength);
  s.left = static_cast<std::int16_t>(left);
  s.right = static_cast<std::int16_t>(right);
  s.top = static_cast<std::int16_t>(top);
  s.bottom = static_cast<std::int16_t>(bottom);
  return s;
}

// Built from settings, so preview, swapped corners and widening are already applied.
PageFormat Options::estimatedPage() const {
  const Q480X_ScanSettings s = settings();
  PageFormat f;
  f.layout = layout();
  // Integer pixels at the scan resolution: 300 dpi over 0..850 and 0..1100 gives 2550 by 3300; a
  // partial pixel is dropped.
  f.width = s.resolution * (s.right - s.left) / 100;
  f.height = s.resolution * (s.bottom - s.top) / 100;
  // Carried along for the threshold layout, which thresholds the gray lines itself.
  f.threshold = threshold_;
  return f;
}

}  // namespace sane_q480x
