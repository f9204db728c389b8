#pragma once

// What the settings windows reach of the engine. Every call from ui/ into the
// engine's state goes through these few named functions, so the windows need no
// more of the engine than this surface.

#include <cstdint>
#include <filesystem>
#include <string>

#include "sheets/preview_frame.h"
#include "engine/scanner.h"
#include "engine/windows.h"
#include "pelvane/pelvane.h"
#include "platform/profile.h"

namespace pelvane::sheet {

// ScanApp's current settings, which the pages edit in place.
ScanSettings& currentSettings();
// LoadSettings / SaveSettings of ScanApp (kinds and set names as they take them).
int loadSettings(int kind, const char* setName = nullptr);
void saveSettings(const char* setName = nullptr);
// Restore Defaults: the set saved as "User Default", else the factory defaults.
void restoreUserDefault();
// Set User Default: the current settings saved as the set "User Default".
void saveUserDefault();
// Puts paper-size preset 1..8 in force (its area and scanSize).
void setPaperSize(int preset);
// The tone table the driver builds for one channel (levels unchanged without the entry).
ToneMap toneMap(const ChannelTone& tone);
// The host's profile in force.
platform::Profile currentProfile();
// The bound driver entries (null entries when no module is loaded).
const DriverTable& driver();
const std::string& hostName();
// Free bytes on the file system of the host's help file.
std::uint64_t freeBytesNearHelpFile();
// The sample picture of the Advanced Settings dialog's halftone preview.
std::filesystem::path halftoneSamplePicture();

// The picture the preview shows: the last preview scan in the user's data
// directory, else the default picture beside the library.
std::filesystem::path previewFile();
std::filesystem::path defaultPreviewPicture();

// Scans a preview with the sheet's own record into a unique temporary file, which
// replaces the preview file when the scan succeeds and is removed otherwise; a
// failure is shown to the user (with the host's name as caption). Answers the
// ScanResult.
std::int32_t runPreviewScan(SheetStyle style, HostWindow window, int sliderPosition);

}  // namespace pelvane::sheet
