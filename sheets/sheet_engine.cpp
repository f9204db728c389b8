// The engine surface of the settings windows, and the preview scan they start.

#include "sheets/sheet_engine.h"

#include <stdlib.h>
#include <unistd.h>

#include <numeric>
#include <optional>
#include <string_view>
#include <system_error>

#include "sheets/advanced_settings.h"
#include "engine/pipeline.h"
#include "engine/results.h"
#include "engine/settings.h"
#include "sheets/sheets.h"
#include "platform/paths.h"
#include "platform/ui.h"

namespace pelvane::sheet {

namespace {

constexpr std::string_view kPreviewFileName = "preview.bmp";
constexpr std::string_view kDefaultPictureName = "default.src";
// The temporary's name keeps the preview's old name as its stem, made unique.
constexpr std::string_view kTemporaryPattern = "pvtmp$67-XXXXXX.bmp";
constexpr int kTemporarySuffixLength = 4;  // ".bmp"
constexpr std::string_view kScanModeKey = "scan mode";
constexpr int kNoUserDefault = 999;

// A new, empty file of a unique name in the user's data directory; empty when none
// can be made.
std::filesystem::path makeTemporaryPreview() {
  // Errors from creating the directory are ignored; if it is missing, mkstemps fails and an empty
  // path is returned.
  std::error_code ignored;
  const std::filesystem::path dir = platform::userDataDirectory();
  std::filesystem::create_directories(dir, ignored);
  std::string name = (dir / kTemporaryPattern).string();
  // mkstemps replaces the six X's while keeping the four-character ".bmp" suffix and creates the
  // file exclusively; the descriptor is closed at once because only the name is passed on.
  const int fd = mkstemps(name.data(), kTemporarySuffixLength);
  if (fd < 0) return {};
  close(fd);
  return name;
}

void showScanError(std::int32_t result, HostWindow window) {
  char text[160] = {};
  GetScanErrorText(result, text);
  platform::ui().messageBox(window, text, theApp().hostName, platform::MessageButtons::Ok,
                            platform::MessageIcon::Warning);
}

std::int32_t scanIntoTemporary(const ScanSettings& settings, SheetStyle style, HostWindow window,
                               const std::filesystem::path& temporary) {
  // The Quillet sheet scans with no visible dialog, so it shows the wait cursor instead.
  std::optional<platform::WaitCursor> wait;
  // The cursor lives in the optional until the function returns, so it covers the whole scan.
  if (style == SheetStyle::DalvPro) wait.emplace();
  return ScanPageToFile(window, temporary.c_str(), nullptr, settings, previewChunkedFlag(style));
}

}  // namespace

ScanSettings& currentSettings() { return theApp().settings; }
int loadSettings(int kind, const char* setName) { return theApp().LoadSettings(kind, setName); }
void saveSettings(const char* setName) { theApp().SaveSettings(setName); }
void restoreUserDefault() {
  const std::string section = std::string(kUserDefaultSetName) + std::string(kSetSectionSuffix);
  // The user default counts as saved only when its section holds a scan mode; the 999 sentinel
  // means the key is absent, and the factory defaults are loaded instead.
  if (currentProfile().readInt(section, kScanModeKey, kNoUserDefault) == kNoUserDefault)
    loadSettings(kLoadFactoryDefaults);
  else
    loadSettings(kLoadFromProfile, std::string(kUserDefaultSetName).c_str());
}

void saveUserDefault() { saveSettings(std::string(kUserDefaultSetName).c_str()); }

void setPaperSize(int preset) { theApp().SetScanSize(preset); }

ToneMap toneMap(const ChannelTone& tone) {
  ToneMap map;
  // The table starts as the identity, so without the driver entry each level maps to itself.
  std::iota(map.begin(), map.end(), 0);
  if (const auto adjust = theApp().driver.adjustChannelValue)
    adjust(map.data(), tone.bright, tone.contrast, tone.gamma, tone.highlight, tone.shadow);
  return map;
}

platform::Profile currentProfile() { return theApp().profile(); }
const DriverTable& driver() { return theApp().driver; }
const std::string& hostName() { return theApp().hostName; }

std::uint64_t freeBytesNearHelpFile() {
  const std::filesystem::path help(theApp().helpFilePath);
  // A help path with no directory part falls back to the library's directory.
  return platform::freeDiskSpace(help.has_parent_path() ? help.parent_path() : pelvaneDirectory());
}

std::filesystem::path halftoneSamplePicture() { return AdvancedSettingsModel::samplePicturePath(theApp()); }

std::filesystem::path previewFile() { return platform::userDataDirectory() / kPreviewFileName; }
std::filesystem::path defaultPreviewPicture() { return pelvaneDirectory() / kDefaultPictureName; }

std::int32_t runPreviewScan(SheetStyle style, HostWindow window, int sliderPosition) {
  ScanApp& app = theApp();
  const DriverTable& io = app.driver;
  // Without a start entry no driver is bound: the error is shown and returned without calling
  // endScan.
  if (!io.startScan) {
    showScanError(SR_NOT_CONNECTED, window);
    return SR_NOT_CONNECTED;
  }
  const ScanSettings settings = previewScanSettings(style, sliderPosition, app.settings);
  // The result stays SR_DISK_ERROR when the job started but no temporary file could be made.
  std::int32_t result = SR_DISK_ERROR;
  const std::filesystem::path temporary = makeTemporaryPreview();
  if (const std::optional<int> failure = previewJobFailure(io.startScan(0))) {
    result = *failure;
  } else if (!temporary.empty()) {
    result = scanIntoTemporary(settings, style, window, temporary);
  }
  // endScan follows every startScan call, whatever it answered.
  io.endScan();

  std::error_code error;
  if (scanSucceeded(result)) {
    // Only a successful scan replaces the preview file; a failed rename turns success into a disk
    // error and falls through to the cleanup and the message.
    std::filesystem::rename(temporary, previewFile(), error);
    if (!error) return result;
    result = SR_DISK_ERROR;
  }
  // The temporary file is removed on every failure path, and a paper jam is passed to the driver
  // before the message is shown.
  if (!temporary.empty()) std::filesystem::remove(temporary, error);
  if (result == SR_PAPER_JAM) io.processPaperJam();
  showScanError(result, window);
  return result;
}

}  // namespace pelvane::sheet
