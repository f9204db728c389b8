#pragma once

// The scanner state of Pelvane: the scan-settings record shared byte for byte with
// the model driver, the paper-size presets, the table of bound driver entries and
// ScanApp, the one object that holds all of it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/windows_api.h"
#include "pelvane/pelvane.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "q480x/q480x.h"

namespace pelvane {

// ---------------------------------------------------------------------------
// Scan settings: the record the model driver reads through a pointer to its first
// byte, laid out by the driver contract.

using ChannelTone = ::Q480X_ChannelTone;
using ScanSettings = ::Q480X_ScanSettings;
static_assert(std::is_standard_layout_v<ScanSettings> && std::is_trivially_copyable_v<ScanSettings>);

// Tone channels in the order of ScanSettings::tone (profile prefixes "A_", "R_", "G_", "B_").
enum ToneChannel : int {
  kToneAll = Q480X_CHANNEL_ALL,
  kToneRed = Q480X_CHANNEL_RED,
  kToneGreen = Q480X_CHANNEL_GREEN,
  kToneBlue = Q480X_CHANNEL_BLUE,
};

enum ScanMode : int {
  kModeGray = Q480X_MODE_GRAY,
  kModeBlackWhite = Q480X_MODE_BLACK_WHITE,
  kModeHalftone = Q480X_MODE_HALFTONE,
  kModeTrueColour = Q480X_MODE_TRUE_COLOUR,
};

// Image size of the scan area at the resolution, as used when the driver reports none.
constexpr int areaWidthPixels(const ScanSettings& s) { return q480x::areaSize(s).width; }
constexpr int areaHeightLines(const ScanSettings& s) { return q480x::areaSize(s).height; }

// Capabilities Pelvane itself knows (IO_IsCapableOf numbers).
inline constexpr int kCapabilityTrueColour = Q480X_CAPABILITY_TRUE_COLOUR;
inline constexpr int kCapabilityAssumedPresent = Q480X_CAPABILITY_ASSUMED;

// ---------------------------------------------------------------------------
// Paper-size presets: `scanSize` values 1..8, the items of paper-size menu 134.

struct PaperSizePreset {
  std::int16_t number;
  int command;                // menu command id
  std::string_view menuText;  // exactly as the menu shows it
  std::int16_t top;
  std::int16_t left;
  std::int16_t bottom;
  std::int16_t right;
};

inline constexpr int kPaperSizeMenu = 134;

inline constexpr std::array<PaperSizePreset, 8> kPaperSizePresets{{
    {1, 1191, "Letter 8.5 x 11.0 inch ", 0, 0, 1100, 850},
    {2, 1192, "Legal 8.5 x 14.0 inch", 0, 0, 1400, 850},
    {3, 1193, "A4 8.3 x 11.7 inch", 0, 10, 1150, 840},
    {4, 1194, "A5 5.8 x 8.3 inch", 0, 135, 830, 715},
    {5, 1195, "B5 7.2 x 10.1 inch", 0, 65, 1010, 785},
    {6, 1196, "Business-Card 4.5 x 2.2 inch", 0, 230, 220, 620},
    {7, 1197, "Notepad(1) 5.0 x 4.0 inch ", 0, 175, 400, 675},
    {8, 1198, "Notepad(2) 4.0 x 5.0 inch", 0, 225, 500, 625},
}};

struct DriverTable;

// SetScanSize, MatchScanSize and the recommended presets 1..4 of any settings
// record; ScanApp's own use these.
PELVANE_WINDOWS_API void setScanSize(ScanSettings& settings, int preset);
PELVANE_WINDOWS_API int matchScanSize(const ScanSettings& settings);
PELVANE_WINDOWS_API void applyRecommendedPreset(ScanSettings& settings, const DriverTable& driver, int kind);

inline constexpr std::int16_t kLetterPreset = 1;
inline constexpr std::int16_t kBusinessCardPreset = 6;
inline constexpr std::int16_t kNotepad1Preset = 7;

// ---------------------------------------------------------------------------
// The 26 entry points of the loaded model driver module, bound by name. Each is
// null when the module does not export it; the helper functions below apply the
// fallbacks for the optional ones.

struct DriverTable : q480x::EntryPoints {
  // Entries 1-4, 6-8, 11-13 and 17 are required and called directly; 5 is asked when
  // 19 is missing, 9 used when 10 is missing; 18 and 26 are bound and never called.

  // The driver's answer for a capability; without IO_IsCapableOf, true colour is asked
  // of IO_TrueColor, capability 1001 counts as present and every other one as absent.
  PELVANE_WINDOWS_API int capability(int number) const;
  bool colourCapable() const { return capability(kCapabilityTrueColour) != 0; }

  // Accessory queries: 0 when the driver lacks the entry.
  int adfAttached() const { return isADFAttached ? isADFAttached() : 0; }
  int transA4Attached() const { return isTransA4Attached ? isTransA4Attached() : 0; }
  int transA5Attached() const { return isTransA5Attached ? isTransA5Attached() : 0; }
  int slideAttached() const { return isSlideAttached ? isSlideAttached() : 0; }

  // Name lists: the count, or 0 with the buffer untouched when the driver lacks the entry.
  short paperNames(char* names) const { return getPaperNames ? getPaperNames(names) : 0; }
  short filterNames(char* names) const { return getFilterNames ? getFilterNames(names) : 0; }
};

inline constexpr int kDriverEntryCount = q480x::kEntryPointCount;

// ---------------------------------------------------------------------------
// The framework's application object: the help-file path used for help calls and
// the name of the profile every profile access goes to. SCAN_ScanInit points it at
// the host's files and SCAN_ScanExit puts the library's own back.

struct ApplicationObject {
  std::string helpFilePath;  // full path
  std::string profileName;   // a bare file name in the system directory
};

// The library's own names, in force while no host has initialised it.
inline constexpr std::string_view kOwnHelpFileName = "libpelvane.hlp";
inline constexpr std::string_view kOwnProfileName = "Pelvane.INI";

// The directory that holds Pelvane's help files and pictures.
PELVANE_WINDOWS_API std::filesystem::path pelvaneDirectory();

// Caption of Pelvane's message boxes.
inline constexpr std::string_view kMessageCaption = "Pelvane";

// A developer text for a case no caller should reach (modal, with the warning icon);
// the caller then goes on with a harmless default.
PELVANE_WINDOWS_API void showCodingError(std::string_view text);

// ---------------------------------------------------------------------------
// ScanApp: the only holder of scanner state.

class ScanApp {
 public:
  ScanApp();

  ScanSettings settings{};         // the current scan settings
  HostWindow hostWindow = nullptr;  // the window the host last handed in
  // The sheet of the host's scan job now being scanned: 1 for the first page after
  // SCAN_StartScan; 0 outside a job (a preview scan), where the dialog counts none.
  int sheetOfJob = 0;
  std::int16_t initCount = 0;      // SCAN_ScanInit calls not yet matched by SCAN_ScanExit
  platform::Module driverModule;   // the loaded model driver module
  std::string helpFilePath;        // the host's help file
  std::string profileFileName;     // the host's profile file (bare name)
  std::string hostName;
  std::string savedHelpFilePath;   // the application object's names before SCAN_ScanInit
  std::string savedProfileName;
  DriverTable driver;              // stale (null) while no module is loaded

  ApplicationObject application;
  // Set by a load from the profile (kind 0), cleared by the last SCAN_ScanExit;
  // SaveSettings writes nothing while it is unset, so settings that were never
  // loaded (a failed initialisation) never overwrite the profile.
  bool settingsLoaded = false;

  // The profile file in force (the application object's profile name in the system directory).
  PELVANE_WINDOWS_API platform::Profile profile() const;

  // Stores `preset` in scanSize and, for 1..8, its area; any other number shows
  // "pelvane::scanner 9607030837" and leaves the area unchanged.
  PELVANE_WINDOWS_API void SetScanSize(int preset);
  // The first preset whose area equals the current one with top 0; 0 when none does.
  int MatchScanSize() const;

  // Every field but scanSize and the reserved one to its default (resolution 100).
  void ApplyFactoryDefaults();
  // Recommended presets 1..4: mode, resolution, compression, paper size and deskew only.
  void ApplyRecommendedPreset(int kind);

  // Kind 0 reads a set from the profile, 1..4 apply the recommended presets, 99 the
  // factory defaults; 1, or 0 with "coding error #9606171237" for any other kind.
  // The set is the one named by "Current Setting", else `setName`, else "Untitle".
  PELVANE_WINDOWS_API int LoadSettings(int kind, const char* setName = nullptr);
  // Writes the settings as a set, chosen as for LoadSettings.
  PELVANE_WINDOWS_API void SaveSettings(const char* setName = nullptr);
};

// The one instance, created on first use and destroyed when the library unloads.
PELVANE_WINDOWS_API ScanApp& theApp();

}  // namespace pelvane
