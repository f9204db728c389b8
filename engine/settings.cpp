// Loading and saving ScanApp's settings: profile sets, recommended presets, factory defaults.

#include "engine/settings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/host_boundary.h"
#include "engine/scanner.h"
#include "resources/strings.h"
#include "pelvane/pelvane.h"
#include "platform/profile_set.h"

namespace pelvane {

namespace {

// Shown through showCodingError when LoadSettings gets a kind it does not handle; that call then
// answers 0.
constexpr std::string_view kUnknownKind = "coding error #9606171237";

using Field = std::int16_t ScanSettings::*;
using ToneField = std::int16_t ChannelTone::*;

// inRange accepts any value only when both low and high hold this marker, so every CheckedKey that
// names no range stores whatever 16-bit value the profile gives.
constexpr int kAny = -1;  // marks a key taken as read

// A profile key, its default when missing and the range it is accepted in.
struct CheckedKey {
  // The profile key under which the field is read.
  std::string_view key;
  // The ScanSettings member that readSet writes through this pointer.
  Field field;
  // Passed to readInt as the default, so it applies only when the key is absent; it is not itself
  // range-checked.
  std::int16_t missing;
  int low = kAny;
  int high = kAny;
  std::int16_t replacement = 0;  // when outside the range
};

// Reading goes by key, so the order here need not match the save order. Scan mode, resolution and
// filter type are read apart from this table because their ranges depend on the driver. Only
// Threshold, Exposure Time and the channel key carry a range.
constexpr std::array<CheckedKey, 14> kPlainKeys{{
    {loadString(kKeyCompress), &ScanSettings::compress, 0},
    {loadString(kKeyTrimEdge), &ScanSettings::trimEdge, 0},
    {loadString(kKeyDeskew), &ScanSettings::deskew, 0},
    {loadString(kKeyScanPage), &ScanSettings::scanPage, 1},
    {loadString(kKeyAutoScan), &ScanSettings::autoScan, 0},
    {"halftone", &ScanSettings::halftone, 1},
    {"Paper Source", &ScanSettings::paperSource, 0},
    {"Paper Type", &ScanSettings::paperType, 0},
    {"Quality Scan", &ScanSettings::qualityScan, 0},
    {"Threshold", &ScanSettings::threshold, 128, 0, 255, 128},
    {"Exposure Time", &ScanSettings::exposureTime, 0, 0, 255, 0},
    {loadString(kKeyInversion), &ScanSettings::inversion, 0},
    {loadString(kKeyColorMatch), &ScanSettings::colorMatch, 0},
    {loadString(kKeyChannel), &ScanSettings::channel, 0, 0, 3, 0},
}};

// Each edge is checked alone here; readSet then checks them as a pair. The defaults give bottom
// 1100 and right 850 hundredths, an 11 by 8.5 inch area.
constexpr std::array<CheckedKey, 4> kAreaKeys{{
    {loadString(kKeyTop), &ScanSettings::top, 0, 0, 1400, 0},
    {loadString(kKeyBottom), &ScanSettings::bottom, 1100, 0, 1400, 1100},
    {loadString(kKeyLeft), &ScanSettings::left, 0, 0, 900, 0},
    {loadString(kKeyRight), &ScanSettings::right, 850, 0, 900, 850},
}};

// The five keys of one tone channel, in string-table order.
struct ToneKey {
  ToneField field;
  std::int16_t missing;
  int low;
  int high;
  std::int16_t replacement;
};

// The position of each entry chooses its string in toneKeyName, so reordering or adding entries
// renames every tone key read and written.
constexpr std::array<ToneKey, 5> kToneKeys{{
    {&ChannelTone::bright, 0, -100, 100, 0},
    {&ChannelTone::contrast, 0, -100, 100, 0},
    {&ChannelTone::gamma, 10, 1, 99, 10},
    {&ChannelTone::highlight, 255, 1, 255, 255},
    {&ChannelTone::shadow, 0, 0, 254, 0},
}};

constexpr std::string_view toneKeyName(int channel, int index) {
  // There are five strings per channel, found by channel times five plus index. For example,
  // channel 2 highlight (index 3) is kToneKeyFirst + 13, and channels 0..3 use 20 consecutive
  // strings.
  return loadString(kToneKeyFirst + channel * static_cast<int>(kToneKeys.size()) + index);
}

// The order in which a set is written, before the tone keys.
constexpr std::array<std::pair<std::string_view, Field>, 17> kSaveOrderHead{{
    {"scan mode", &ScanSettings::scanMode},
    {loadString(kKeyResolution), &ScanSettings::resolution},
    {loadString(kKeyCompress), &ScanSettings::compress},
    {loadString(kKeyTrimEdge), &ScanSettings::trimEdge},
    {loadString(kKeyDeskew), &ScanSettings::deskew},
    {loadString(kKeyScanPage), &ScanSettings::scanPage},
    {loadString(kKeyAutoScan), &ScanSettings::autoScan},
    {"halftone", &ScanSettings::halftone},
    {"Paper Source", &ScanSettings::paperSource},
    {"Quality Scan", &ScanSettings::qualityScan},
    {"Threshold", &ScanSettings::threshold},
    {"Exposure Time", &ScanSettings::exposureTime},
    {"Paper Type", &ScanSettings::paperType},
    {loadString(kKeyFilterType), &ScanSettings::filterType},
    {loadString(kKeyInversion), &ScanSettings::inversion},
    {loadString(kKeyColorMatch), &ScanSettings::colorMatch},
    {loadString(kKeyChannel), &ScanSettings::channel},
}};

// ... and after them.
constexpr std::array<std::pair<std::string_view, Field>, 5> kSaveOrderTail{{
    {loadString(kKeyTop), &ScanSettings::top},
    {loadString(kKeyLeft), &ScanSettings::left},
    {loadString(kKeyBottom), &ScanSettings::bottom},
    {loadString(kKeyRight), &ScanSettings::right},
    {loadString(kKeyScanSize), &ScanSettings::scanSize},
}};

constexpr int kSmallestArea = 50;  // hundredths of an inch, each way

// Example: the Threshold key with value 300 fails the 0..255 range, while a compress value of 300
// passes because both of its ends are kAny.
bool inRange(int value, int low, int high) { return (low == kAny && high == kAny) || (value >= low && value <= high); }

// Profile integers are cut to their low 16 bits before they are checked.
std::int16_t readShort(const platform::ProfileSnapshot& profile, const std::string& section, std::string_view key,
                       int missing) {
  // Example: a stored 65636 reads as 100 and then passes the 0..255 Threshold range.
  return static_cast<std::int16_t>(profile.readInt(section, key, missing));
}

std::int16_t readChecked(const platform::ProfileSnapshot& profile, const std::string& section, std::string_view key,
                         std::int16_t missing, int low, int high, std::int16_t replacement) {
  const std::int16_t value = readShort(profile, section, key, missing);
  // A present but out-of-range value gets the replacement, not the missing default. These differ
  // only for resolution.
  return inRange(value, low, high) ? value : replacement;
}

int filterNameCount(const DriverTable& driver) {
  char names[260]{};
  // The count is the upper bound of filterType, and inRange includes it, so values 0 through the
  // count are accepted.
  return driver.filterNames(names);
}

void readSet(ScanSettings& s, const DriverTable& driver, const platform::ProfileSnapshot& profile,
             const std::string& section) {
  // The highest accepted scan mode depends on the driver: true colour when it can scan colour,
  // else halftone.
  const int topMode = driver.colourCapable() ? kModeTrueColour : kModeHalftone;
  s.scanMode = readChecked(profile, section, "scan mode", kModeBlackWhite, kModeGray, topMode, kModeBlackWhite);

  const int maxResolution = maximumResolution(driver);
  // Example: with a driver maximum of 600, an absent key reads as 300, and a stored 1200 becomes
  // 100.
  s.resolution = readChecked(profile, section, loadString(kKeyResolution), maxResolution / 2, kLowestResolution,
                             maxResolution, 100);

  s.filterType = readChecked(profile, section, loadString(kKeyFilterType), 0, 0, filterNameCount(driver), 0);

  for (const CheckedKey& k : kPlainKeys) {
    s.*k.field = readChecked(profile, section, k.key, k.missing, k.low, k.high, k.replacement);
  }
  for (int channel = 0; channel < 4; ++channel) {
    for (int index = 0; index < static_cast<int>(kToneKeys.size()); ++index) {
      const ToneKey& k = kToneKeys[index];
      s.tone[channel].*k.field =
          readChecked(profile, section, toneKeyName(channel, index), k.missing, k.low, k.high, k.replacement);
    }
  }
  for (const CheckedKey& k : kAreaKeys) {
    s.*k.field = readChecked(profile, section, k.key, k.missing, k.low, k.high, k.replacement);
  }
  // Runs after all four edges are read, because it compares them. Example: left 800 and right 840
  // give a width of 40, below 50, so all four edges take the Letter preset. A reversed pair gives
  // a negative size and does the same.
  if (s.right - s.left < kSmallestArea || s.bottom - s.top < kSmallestArea) {
    // The preset table is indexed with kLetterPreset - 1, so the preset number counts from one.
    const PaperSizePreset& letter = kPaperSizePresets[kLetterPreset - 1];
    s.top = letter.top;
    s.left = letter.left;
    s.bottom = letter.bottom;
    s.right = letter.right;
  }
  // scanSize is never read from the profile, so what a save wrote under its key is not restored.
  s.scanSize = 0;
}

// The whole set as one replacement of the profile, keys in their saving order.
void writeSet(const ScanSettings& s, platform::Profile& profile, const std::string& section) {
  std::vector<platform::ProfileEntry> entries;
  // Every value is written as a decimal string.
  const auto add = [&](std::string_view key, int value) { entries.push_back({std::string(key), std::to_string(value)}); };
  // Head, 20 tone keys, then tail make 42 entries, all handed to writeProfileSet in a single call.
  for (const auto& [key, field] : kSaveOrderHead) add(key, s.*field);
  for (int channel = 0; channel < 4; ++channel) {
    for (int index = 0; index < static_cast<int>(kToneKeys.size()); ++index) {
      add(toneKeyName(channel, index), s.tone[channel].*kToneKeys[index].field);
    }
  }
  for (const auto& [key, field] : kSaveOrderTail) add(key, s.*field);
  platform::writeProfileSet(profile, section, entries);
}

}  // namespace

int maximumResolution(const DriverTable& driver) {
  short max = 0;
  short min = 0;
  short step = 0;
  // With no resolutionInfo callback, max stays 0 and the result is 200.
  if (driver.resolutionInfo) driver.resolutionInfo(&max, &min, &step);
  // Example: a driver reporting 150 yields 200, and one reporting 600 yields 600.
  return std::max<int>(max, 200);
}

std::string settingsSection(const platform::ProfileSnapshot& profile, const char* setName) {
  const std::optional<std::string> current = profile.readString(kScanSettingsSection, kCurrentSettingKey);
  // A non-empty "Current Setting" overrides the caller's setName. Example: "Office" there gives
  // "Office_SET" whatever setName is; with it absent or empty, "Photo" gives "Photo_SET".
  std::string name = current && !current->empty() ? *current
                     : setName                    ? std::string(setName)
                                                  : std::string(loadString(kUntitledSetName));
  return name + std::string(kSetSectionSuffix);
}

int ScanApp::LoadSettings(int kind, const char* setName) {
  if (kind == kLoadFromProfile) {
    // One reading of the profile for the whole set: a load costs one read of the
    // file however many keys it has, and sees the set as one writer left it.
    const platform::ProfileSnapshot settingsProfile = profile().snapshot();
    // The section name and the set's values come from the same snapshot.
    readSet(settings, driver, settingsProfile, settingsSection(settingsProfile, setName));
    // Only a profile load sets this. Presets and factory defaults leave it unchanged, so
    // SaveSettings writes nothing until a profile load has happened.
    settingsLoaded = true;
  } else if (kind >= 1 && kind <= 4) {
    ApplyRecommendedPreset(kind);
  } else if (kind == kLoadFactoryDefaults) {
    ApplyFactoryDefaults();
  } else {
    showCodingError(kUnknownKind);
    return 0;
  }
  return 1;
}

void ScanApp::SaveSettings(const char* setName) {
  if (!settingsLoaded) return;
  platform::Profile settingsProfile = profile();
  // The section name is resolved from a snapshot taken just before the write, so a "Current
  // Setting" redirection applies to saves as well.
  writeSet(settings, settingsProfile, settingsSection(settingsProfile.snapshot(), setName));
}

}  // namespace pelvane

void SCAN_SaveSettingValues() {
  pelvane::nothingEscapes([] { pelvane::theApp().SaveSettings(); });
}

int SCAN_LoadSettingValues(short kind) {
  // The short kind is widened to int, and no set name is passed.
  return pelvane::nothingEscapes(0, [kind] { return pelvane::theApp().LoadSettings(kind); });
}
