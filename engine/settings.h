#pragma once

// Where scan settings live in the host's profile: one section per set ("<name>_SET")
// and the section "Scan Settings" that steers which set a load or save uses.

#include <string>
#include <string_view>

#include "engine/scanner.h"
#include "platform/profile.h"

namespace pelvane {

inline constexpr std::string_view kScanSettingsSection = "Scan Settings";
inline constexpr std::string_view kCurrentSettingKey = "Current Setting";  // transient redirection
inline constexpr std::string_view kSetListKey = "SetList";
inline constexpr std::string_view kSetSectionSuffix = "_SET";
inline constexpr std::string_view kUserDefaultSetName = "User Default";

// LoadSettings kinds besides the recommended presets 1..4.
inline constexpr int kLoadFromProfile = 0;
inline constexpr int kLoadFactoryDefaults = 99;

// The resolutions a page is scanned at and a load accepts: 50 dots per inch up to
// the driver's maximum, which counts as 200 when it is lower.
inline constexpr int kLowestResolution = 50;
int maximumResolution(const DriverTable& driver);
constexpr bool resolutionInRange(int resolution, int maximum) {
  return resolution >= kLowestResolution && resolution <= maximum;
}

// The section of the set a load or save uses: the one named by "Current Setting",
// else `setName`, else "Untitle".
std::string settingsSection(const platform::ProfileSnapshot& profile, const char* setName);

}  // namespace pelvane
