#pragma once

// The scanner state of Pelvane: the scan-settings record shared byte for byte with
// the model driver, the paper-size presets, the table of bound driver entries and
// ScanApp, the one object that holds all of it.

#include <array>
#include <bit>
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
// Scan settings: 43 signed 16-bit little-endian fields, 86 bytes, read by the
// model driver through a pointer to the first byte.

static_assert(std::endian::native == std::endian::little, "the settings record is little-endian");

struct ChannelTone {
  std::int16_t bright;
  std::int16_t contrast;
  std::int16_t gamma;  // gamma times 10
  std::int16_t highlight;
  std::int16_t shadow;
};

// Tone channels in the order of ScanSettings::tone (profile prefixes "A_", "R_", "G_", "B_").
enum ToneChannel : int { kToneAll = 0, kToneRed = 1, kToneGreen = 2, kToneBlue = 3 };

struct ScanSettings {
  std::int16_t scanMode;    // 1 gray, 2 black and white, 3 halftone, 4 true colour
  std::int16_t scanSize;    // paper-size preset 1..8, 0 when the area is no preset
  std::int16_t resolution;  // dots per inch
  ChannelTone tone[4];      // all, red, green, blue
  std::int16_t halftone;
  std::int16_t reserved;    // passed to the driver as it is; never loaded, saved or set
  std::int16_t compress;
  std::int16_t trimEdge;
  std::int16_t deskew;
  std::int16_t scanPage;
  std::int16_t autoScan;
  std::int16_t paperSource;
  std::int16_t qualityScan;
  std::int16_t threshold;
  std::int16_t filterType;
  std::int16_t inversion;
  std::int16_t colorMatch;
  std::int16_t channel;     // a ToneChannel
  std::int16_t top;         // scan area in hundredths of an inch
  std::int16_t left;
  std::int16_t bottom;
  std::int16_t right;
  std::int16_t paperType;
  std::int16_t exposureTime;

  // Image size of the scan area at the resolution, as used when the driver reports none.
  int areaWidthPixels() const { return (right - left) * resolution / 100; }
  int areaHeightLines() const { return (bottom - top) * resolution / 100; }
};

static_assert(sizeof(ChannelTone) == 10);
static_assert(std::is_standard_layout_v<ScanSettings> && std::is_trivially_copyable_v<ScanSettings>);
static_assert(sizeof(ScanSettings) == 86);
static_assert(offsetof(ScanSettings, scanMode) == 0);
static_assert(offsetof(ScanSettings, scanSize) == 2);
static_assert(offsetof(ScanSettings, resolution) == 4);
static_assert(offsetof(ScanSettings, tone) == 6);
static_assert(offsetof(ScanSettings, tone) + 1 * sizeof(ChannelTone) == 16);
static_assert(offsetof(ScanSettings, tone) + 2 * sizeof(ChannelTone) == 26);
static_assert(offsetof(ScanSettings, tone) + 3 * sizeof(ChannelTone) == 36);
static_assert(offsetof(ChannelTone, bright) == 0 && offsetof(ChannelTone, contrast) == 2 &&
              offsetof(ChannelTone, gamma) == 4 && offsetof(ChannelTone, highlight) == 6 &&
              offsetof(ChannelTone, shadow) == 8);
static_assert(offsetof(ScanSettings, halftone) == 46);
static_assert(offsetof(ScanSettings, reserved) == 48);
static_assert(offsetof(ScanSettings, compress) == 50);
static_assert(offsetof(ScanSettings, trimEdge) == 52);
static_assert(offsetof(ScanSettings, deskew) == 54);
static_assert(offsetof(ScanSettings, scanPage) == 56);
static_assert(offsetof(ScanSettings, autoScan) == 58);
static_assert(offsetof(ScanSettings, paperSource) == 60);
static_assert(offsetof(ScanSettings, qualityScan) == 62);
static_assert(offsetof(ScanSettings, threshold) == 64);
static_assert(offsetof(ScanSettings, filterType) == 66);
static_assert(offsetof(ScanSettings, inversion) == 68);
static_assert(offsetof(ScanSettings, colorMatch) == 70);
static_assert(offsetof(ScanSettings, channel) == 72);
static_assert(offsetof(ScanSettings, top) == 74);
static_assert(offsetof(ScanSettings, left) == 76);
static_assert(offsetof(ScanSettings, bottom) == 78);
static_assert(offsetof(ScanSettings, right) == 80);
static_assert(offsetof(ScanSettings, paperType) == 82);
static_assert(offsetof(ScanSettings, exposureTime) == 84);

enum ScanMode : int { kModeGray = 1, kModeBlackWhite = 2, kModeHalftone = 3, kModeTrueColour = 4 };

// Capabilities Pelvane itself knows (IO_IsCapableOf numbers).
inline constexpr int kCapabilityTrueColour = 1000;
inline constexpr int kCapabilityAssumedPresent = 1001;  // present when the driver cannot be asked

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
// fallbacks for the optional ones. Required entries are called directly.

struct DriverTable {
  decltype(&::IO_StartScan) startScan = nullptr;                    //  1 required
  decltype(&::IO_EndScan) endScan = nullptr;                        //  2 required
  decltype(&::IO_ResetHardware) resetHardware = nullptr;            //  3 required
  decltype(&::IO_ProcessPaperJam) processPaperJam = nullptr;        //  4 required
  IO_TrueColorFn trueColor = nullptr;                               //  5 asked when 19 is missing
  decltype(&::IO_StartScanPage) startScanPage = nullptr;            //  6 required
  decltype(&::IO_EndScanPage) endScanPage = nullptr;               //  7 required
  decltype(&::IO_ResolutionInfo) resolutionInfo = nullptr;          //  8 required
  IO_DoCalibrationFn doCalibration = nullptr;                       //  9 used when 10 is missing
  decltype(&::IO_CalibrateScanner) calibrateScanner = nullptr;      // 10 optional
  decltype(&::IO_FeedPage) feedPage = nullptr;                      // 11 required
  decltype(&::IO_IsPaperOn) isPaperOn = nullptr;                    // 12 required
  decltype(&::IO_GetImageBlock) getImageBlock = nullptr;            // 13 required
  decltype(&::IO_GetHalftonePattern) getHalftonePattern = nullptr;  // 14
  decltype(&::IO_GetPatternData) getPatternData = nullptr;          // 15
  decltype(&::IO_AdjustChannelValue) adjustChannelValue = nullptr;  // 16
  decltype(&::IO_HardwareCheck) hardwareCheck = nullptr;            // 17 required
  decltype(&::IO_HasScanner) hasScanner = nullptr;                  // 18 bound, not called
  decltype(&::IO_IsCapableOf) isCapableOf = nullptr;                // 19 optional
  decltype(&::IO_IsADFAttached) isADFAttached = nullptr;            // 20 optional: 0
  decltype(&::IO_IsTransA4Attached) isTransA4Attached = nullptr;    // 21 optional: 0
  decltype(&::IO_IsTransA5Attached) isTransA5Attached = nullptr;    // 22 optional: 0
  decltype(&::IO_IsSlideAttached) isSlideAttached = nullptr;        // 23 optional: 0
  decltype(&::IO_GetPaperNames) getPaperNames = nullptr;            // 24 optional: 0 names
  decltype(&::IO_GetFilterNames) getFilterNames = nullptr;          // 25 optional: 0 names
  decltype(&::IO_GetPreviewResolution) getPreviewResolution = nullptr;  // 26 bound, not called

  // Calls `visit(name, entry)` for every entry in table order, with the exported name.
  template <typename Visitor>
  void forEachEntry(Visitor&& visit);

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

template <typename Visitor>
void DriverTable::forEachEntry(Visitor&& visit) {
  visit("IO_StartScan", startScan);
  visit("IO_EndScan", endScan);
  visit("IO_ResetHardware", resetHardware);
  visit("IO_ProcessPaperJam", processPaperJam);
  visit("IO_TrueColor", trueColor);
  visit("IO_StartScanPage", startScanPage);
  visit("IO_EndScanPage", endScanPage);
  visit("IO_ResolutionInfo", resolutionInfo);
  visit("IO_DoCalibration", doCalibration);
  visit("IO_CalibrateScanner", calibrateScanner);
  visit("IO_FeedPage", feedPage);
  visit("IO_IsPaperOn", isPaperOn);
  visit("IO_GetImageBlock", getImageBlock);
  visit("IO_GetHalftonePattern", getHalftonePattern);
  visit("IO_GetPatternData", getPatternData);
  visit("IO_AdjustChannelValue", adjustChannelValue);
  visit("IO_HardwareCheck", hardwareCheck);
  visit("IO_HasScanner", hasScanner);
  visit("IO_IsCapableOf", isCapableOf);
  visit("IO_IsADFAttached", isADFAttached);
  visit("IO_IsTransA4Attached", isTransA4Attached);
  visit("IO_IsTransA5Attached", isTransA5Attached);
  visit("IO_IsSlideAttached", isSlideAttached);
  visit("IO_GetPaperNames", getPaperNames);
  visit("IO_GetFilterNames", getFilterNames);
  visit("IO_GetPreviewResolution", getPreviewResolution);
}

inline constexpr int kDriverEntryCount = 26;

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
