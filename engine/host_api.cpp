// The SCAN_ calls a host makes between SCAN_ScanInit and SCAN_ScanExit: starting and
// ending a scan job, scanning pages, the settings accessors and the driver queries.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "engine/host_boundary.h"
#include "engine/pipeline.h"
#include "engine/results.h"
#include "engine/scanner.h"
#include "pelvane/pelvane.h"
#include "platform/ui.h"

namespace {

using pelvane::theApp;

// Each text buffer of HardwareCheck gets this many bytes.
constexpr int kModelNameSize = 100;
// Each version part is cut to 11 characters, so "%.*s.%.*s" writes at most 23 characters and the
// zero, which fits kVersionBufferSize.
constexpr int kVersionTextLimit = 11;  // characters of each version text in SCAN_GetVersion
constexpr int kVersionBufferSize = 24;
// SCAN_ResolutionInfo reports a maximum of at least this, whatever the driver says.
constexpr short kLowestMaximumResolution = 200;
// Minimum and step are reported as these fixed values even when the driver gives others.
constexpr short kMinimumResolution = 50;
constexpr short kResolutionStep = 50;

// Every SCAN_ call here works through the driver table held by the application object.
pelvane::DriverTable& driver() { return theApp().driver; }

// A host may call on after SCAN_ScanInit found no module; without one, the calls that
// need the driver answer as for a scanner that is not there.
bool driverBound() { return driver().startScan != nullptr; }

// The answers of IO_HardwareCheck, in buffers large enough for any of its texts.
struct HardwareCheck {
  char modelName[kModelNameSize] = {};
  char interfaceName[kModelNameSize] = {};
  char accessoryName[kModelNameSize] = {};
  char versionMajor[kModelNameSize] = {};
  char versionMinor[kModelNameSize] = {};
  short portBase = 0;
  short value7 = 0;
  short value8 = 0;
  int answer = 0;

  // The query runs under a wait cursor while the driver answers.
  HardwareCheck() {
    platform::WaitCursor wait;
    answer = driver().hardwareCheck(modelName, interfaceName, accessoryName, versionMajor, versionMinor, &portBase,
                                    &value7, &value8);
    // The last byte is zeroed so that strlen and printing stop inside a buffer the driver filled
    // completely.
    modelName[kModelNameSize - 1] = '\0';
    versionMajor[kModelNameSize - 1] = '\0';
    versionMinor[kModelNameSize - 1] = '\0';
  }
};

// Gray is 8 bits, true colour 24, and any other mode 1.
int bitsOfMode(int scanMode) { return scanMode == pelvane::kModeGray ? 8 : scanMode == pelvane::kModeTrueColour ? 24 : 1; }

}  // namespace

// The sheet counter restarts for each job; without a driver the call answers 0.
int SCAN_StartScan(HostWindow window) {
  theApp().hostWindow = window;
  theApp().sheetOfJob = 0;
  return driverBound() ? driver().startScan(0) : 0;
}

void SCAN_EndScan() {
  theApp().hostWindow = nullptr;
  theApp().sheetOfJob = 0;
  if (driverBound()) driver().endScan();
}

std::int32_t SCAN_ScanOnePageToFile(const char* bmpFile, RGBTRIPLE* thumbnail) {
  // Without a driver the page scan fails as not connected before any other check.
  if (!driverBound()) return pelvane::SR_NOT_CONNECTED;
  // No name, or a folder's, is refused before the scanner or the disk is touched.
  std::error_code error;
  // The error_code overload keeps an unreadable path from throwing; such a path counts as no
  // folder.
  if (bmpFile == nullptr || *bmpFile == '\0' || std::filesystem::is_directory(bmpFile, error)) {
    return pelvane::SR_DISK_ERROR;
  }
  pelvane::ScanApp& app = theApp();
  // The sheet is counted before the scan, so a failed scan still advances the counter.
  ++app.sheetOfJob;
  try {
    return pelvane::ScanPageToFile(app.hostWindow, bmpFile, thumbnail, app.settings, pelvane::kBlocksWithPicture);
  } catch (const std::bad_alloc&) {
    return pelvane::SR_OUT_OF_MEMORY;
  } catch (...) {
    // Nothing crosses the library boundary.
    return pelvane::SR_SCANNER_ERROR;
  }
}

int SCAN_GetScanErrorString(int result, char* text) { return pelvane::GetScanErrorText(result, text); }

int SCAN_IsPaperOn() { return driverBound() ? driver().isPaperOn() : 0; }

int SCAN_GetCompressFlag() { return theApp().settings.compress; }
// The flag is narrowed to 16 bits.
void SCAN_SetCompressFlag(int flag) { theApp().settings.compress = static_cast<std::int16_t>(flag); }
short SCAN_GetScanMode() { return theApp().settings.scanMode; }
void SCAN_SetScanMode(short mode) { theApp().settings.scanMode = mode; }
short SCAN_GetResolution() { return theApp().settings.resolution; }
void SCAN_SetResolution(short dpi) { theApp().settings.resolution = dpi; }
int SCAN_GetTrimEdgeFlag() { return theApp().settings.trimEdge; }
void SCAN_SetTrimEdgeFlag(int flag) { theApp().settings.trimEdge = static_cast<std::int16_t>(flag); }
int SCAN_GetDeskewFlag() { return theApp().settings.deskew; }
int SCAN_GetScanPageFlag() { return theApp().settings.scanPage; }
void SCAN_SetScanPageFlag(int flag) { theApp().settings.scanPage = static_cast<std::int16_t>(flag); }
short SCAN_GetPaperSource() { return theApp().settings.paperSource; }

void SCAN_ResetHardware() {
  if (driverBound()) driver().resetHardware();
}

void SCAN_ProcessPaperJam() {
  if (!driverBound()) return;
  // The wait cursor covers the driver's jam handling; anything thrown is dropped.
  pelvane::nothingEscapes([] {
    platform::WaitCursor wait;
    driver().processPaperJam();
  });
}

int SCAN_GetModel(char* text, int length) {
  if (!driverBound()) return 0;
  return pelvane::nothingEscapes(0, [&] {
    const HardwareCheck check;
    // A length below 1 leaves `text` untouched, but the driver's answer is still returned; length
    // 5 and model "Q480XA" give "Q480".
    if (check.answer != 0 && length >= 1) {
      const std::size_t kept = std::min(std::strlen(check.modelName), static_cast<std::size_t>(length - 1));
      std::memcpy(text, check.modelName, kept);
      text[kept] = '\0';
    }
    return check.answer;
  });
}

// A scanner that does not answer leaves both version texts empty; the host then gets
// an empty text rather than a lone point.
void SCAN_GetVersion(char* text) {
  // Cleared first, so every early return leaves an empty text.
  text[0] = '\0';
  if (!driverBound()) return;
  pelvane::nothingEscapes([&] {
    const HardwareCheck check;
    // Major "1" and minor "05" give "1.05".
    if (check.versionMajor[0] == '\0' && check.versionMinor[0] == '\0') return;
    std::snprintf(text, kVersionBufferSize, "%.*s.%.*s", kVersionTextLimit, check.versionMajor, kVersionTextLimit,
                  check.versionMinor);
  });
}

int SCAN_IsCapableOf(short capability) {
  // Without a driver only kCapabilityAssumedPresent answers 1.
  if (!driverBound()) return capability == pelvane::kCapabilityAssumedPresent ? 1 : 0;
  return driver().capability(capability);
}

int SCAN_ResolutionInfo(short* max, short* min, short* step) {
  *max = 0;
  if (driverBound()) driver().resolutionInfo(max, min, step);
  *max = std::max(*max, kLowestMaximumResolution);
  *min = kMinimumResolution;
  *step = kResolutionStep;
  return 1;
}

int SCAN_GetImageInfo(std::int32_t* width, std::int32_t* height, std::int32_t* bytesPerLine) {
  const pelvane::ScanSettings& settings = theApp().settings;
  int reportedWidth = 0, reportedHeight = 0, answer = 0;
  if (driverBound()) {
    // A page is started only to learn its size and is ended at once.
    answer = driver().startScanPage(&settings, &reportedWidth, &reportedHeight);
    driver().endScanPage();
  }
  // Without a driver, with an answer of 0 or less, or with a zero dimension, the size comes from
  // the settings' scan area.
  if (answer <= 0 || reportedWidth == 0 || reportedHeight == 0) {
    reportedWidth = pelvane::areaWidthPixels(settings);
    reportedHeight = pelvane::areaHeightLines(settings);
  }
  *width = reportedWidth;
  *height = reportedHeight;
  *bytesPerLine = GetBMPBytesPerLine(bitsOfMode(settings.scanMode), reportedWidth);
  return 1;
}

int SCAN_IsADFAttached() { return driver().adfAttached(); }
int SCAN_IsTransA4Attached() { return driver().transA4Attached(); }
int SCAN_IsTransA5Attached() { return driver().transA5Attached(); }
int SCAN_IsSlideAttached() { return driver().slideAttached(); }
short SCAN_GetPaperNames(char* names) { return driver().paperNames(names); }
short SCAN_GetFilterNames(char* names) { return driver().filterNames(names); }
