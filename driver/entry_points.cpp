// The IO_ entry points, bound by name by the front end.

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "driver/calibration.h"
#include "driver/driver_state.h"
#include "driver/patterns.h"
#include "driver/settings.h"
#include "driver/strings.h"
#include "link/port_device.h"
#include "link/port_session.h"
#include "link/printer_ports.h"
#include "link/scanner_link.h"
#include "platform/ui.h"
#include "q480x/q480x.h"

namespace q480x::driver {

namespace {

constexpr const char* kCaption = "Q480X";
constexpr const char* kBlockBeforeJob = "coding error in halmo::IO_GetImageBlock()";

constexpr short kResolutionStep = 50;
constexpr short kPreviewResolution = 50;

constexpr int kHalftoneNameLimit = 50;

// The scanner stops answering while it feeds the sheet out. Each unanswered
// firmware read gives up after its own bounded handshake waits (0.2 to 0.4 s on a
// real port), so this many span 10 to 20 s, more than a Legal sheet needs to leave.
constexpr int kFeedPageFirmwareReads = 50;

// Writes of the initialise line that make one pulse: each register write takes
// about a microsecond on the port, and printers want the line low for 50 µs.
constexpr int kInitialisePulseWrites = 64;
constexpr std::uint8_t kControlInitialise = 0x00;

bool knownModel(std::uint16_t firmware) {
  const int model = firmware >> 8;
  return model == FIRMWARE_Q480 || model == FIRMWARE_Q480XA;
}

std::uint16_t readFirmware(std::uint16_t port) { return ReverseCommand_LPT(port, REG_FIRMWARE, GetInterfaceMode(port)); }

void writeVersion(char* out, int value) { std::snprintf(out, Q480X_VERSION_TEXT_SIZE, "%02d", value); }

void pulseInitialiseLine(std::uint16_t base) {
  PortSession session;
  if (!session.open()) return;
  if (!session.claim(base, kPortRegisterCount)) {
    session.close();
    return;
  }
  PortRequest request(kInitialisePulseWrites + 1, 0);
  for (int i = 0; i < kInitialisePulseWrites; ++i) request.addWrite(PORT_CONTROL, kControlInitialise);
  request.addWrite(PORT_CONTROL, CTRL_IDLE);
  session.submit(request);
  session.release();
  session.close();
}

enum class LinesStopped { SheetEnded, Jammed, ScannerGone };

// Lines that stop before the page's end are the sheet's end only when the scanner
// still answers and no sheet is left in the path.
LinesStopped whyLinesStopped(std::uint16_t port, InterfaceMode mode) {
  if (ReverseCommand_LPT(port, REG_IDENT, mode) != SCANNER_IDENT) return LinesStopped::ScannerGone;
  return ReverseCommand_LPT(port, REG_PAPER, mode) == PAPER_READY ? LinesStopped::Jammed : LinesStopped::SheetEnded;
}

int calibrationResultOf(CalibrationRun run) {
  switch (run) {
    case CalibrationRun::Measured: return Q480X_CALIBRATED;
    case CalibrationRun::NoScanner: return Q480X_CALIBRATION_NO_SCANNER;
    case CalibrationRun::NoSheet: return Q480X_CALIBRATION_NO_SHEET;
    case CalibrationRun::NotWhite: return Q480X_CALIBRATION_NOT_WHITE;
  }
  return Q480X_CALIBRATION_NO_SCANNER;
}

short blockRefusal(int scanStatus) {
  switch (scanStatus) {
    case ST_NO_SCANNER: return Q480X_BLOCK_NOT_CONNECTED;
    case ST_NO_INTERFACE: return Q480X_BLOCK_HARDWARE_ERROR;
    case ST_PORT_BUSY: return Q480X_BLOCK_PORT_BUSY;
    default:
      platform::showMessage(kBlockBeforeJob, kCaption);
      return Q480X_BLOCK_HARDWARE_ERROR;
  }
}

}  // namespace

}  // namespace q480x::driver

using namespace q480x;
using namespace q480x::driver;

extern "C" {

int IO_HasScanner(void) {
  if (!ClaimPrinterPorts()) return 0;
  const std::uint16_t port = FindScannerPort();
  const bool found = port != 0 && knownModel(readFirmware(port));
  ReleasePrinterPorts();
  return found ? 1 : 0;
}

int IO_StartScan(int) {
  DriverState& state = driverState();
  if (!ClaimPrinterPorts()) {
    state.scanStatus = ST_PORT_BUSY;
    return Q480X_JOB_PORT_BUSY;
  }
  const std::uint16_t port = FindScannerPort();
  if (port == 0) {
    ReleasePrinterPorts();
    state.scanStatus = ST_NO_SCANNER;
    return Q480X_JOB_NO_SCANNER;
  }
  if (GetInterfaceMode(port) == InterfaceMode::Unknown) {
    ReleasePrinterPorts();
    state.scanStatus = ST_NO_INTERFACE;
    return Q480X_JOB_NO_INTERFACE;
  }
  state.scanStatus = ST_READY;
  state.shading = loadShadingFile();
  return Q480X_JOB_OPEN;
}

int IO_EndScan(void) {
  ReleasePrinterPorts();
  return 1;
}

int IO_StartScanPage(const void* settings, int* width, int* height) {
  DriverState& state = driverState();
  state.settings = copySettings(settings);
  correctSettings(state.settings);
  state.tone = buildToneTables(state.settings);
  const q480x::AreaSize size = q480x::areaSize(state.settings);
  *width = size.width;
  *height = size.height;
  state.firstBlock = true;
  state.pageJammed = false;
  return 1;
}

short IO_GetImageBlock(unsigned char* buffer, int lines, const void*, int width, int height) {
  DriverState& state = driverState();
  if (state.scanStatus < ST_READY) return blockRefusal(state.scanStatus);
  state.scanStatus = ST_READY;
  const bool firstBlock = std::exchange(state.firstBlock, false);
  if (firstBlock) {
    state.port = FindScannerPort();
    state.mode = GetInterfaceMode(state.port);
  }
  const int count = state.page.getImage(state.port, state.mode, buffer, lines, width, height, firstBlock,
                                        state.settings, state.shading);
  if (state.page.linesStopped()) {
    const LinesStopped why = whyLinesStopped(state.port, state.mode);
    if (why == LinesStopped::ScannerGone) return Q480X_BLOCK_HARDWARE_ERROR;
    state.pageJammed = why == LinesStopped::Jammed;
  }
  if (count <= 0) return Q480X_BLOCK_PAGE_ENDED;
  const int stride = lineStride(state.settings.scanMode, width);
  applyTonesAndInversion(state.settings, state.tone, buffer, count, stride, width);
  return static_cast<short>(count);
}

// Kept for the interface: the front end ends every page with it, and the module has
// nothing left to close by then.
void IO_EndScanPage(void) {}

// Answers 0 when the page's lines stopped on a jam; the sheet is fed out all the same.
int IO_FeedPage(void) {
  const bool jammed = std::exchange(driverState().pageJammed, false);
  const std::uint16_t port = FindScannerPort();
  if (port != 0) {
    ReverseCommand_LPT(port, CMD_EJECT, GetInterfaceMode(port));
    for (int read = 0; read < kFeedPageFirmwareReads && !knownModel(readFirmware(port)); ++read) {
    }
  }
  return jammed ? 0 : 1;
}

int IO_ProcessPaperJam(void) {
  const std::uint16_t port = FindScannerPort();
  if (port == 0) return 0;
  return ReverseCommand_LPT(port, CMD_EJECT, GetInterfaceMode(port)) == 1 ? 1 : 0;
}

int IO_IsPaperOn(void) {
  const std::uint16_t port = FindScannerPort();
  if (port == 0) return 0;
  return ReverseCommand_LPT(port, REG_PAPER, GetInterfaceMode(port)) == PAPER_READY ? 1 : 0;
}

// Only ports this module holds are pulsed: a printer port another program drives is
// left alone. A scan job's ports stay held after the reset.
void IO_ResetHardware(void) {
  const bool heldBefore = PrinterPortsHeld();
  if (!ClaimPrinterPorts()) return;
  for (const std::uint16_t base : kPortBases) pulseInitialiseLine(base);
  if (!heldBefore) ReleasePrinterPorts();
}

int IO_CalibrateScanner(int) {
  int& result = driverState().calibrationResult;
  ShadingRecord shading = loadShadingFile();
  if (!ClaimPrinterPorts()) {
    result = Q480X_CALIBRATION_PORT_BUSY;
    return 0;
  }
  result = calibrationResultOf(runCalibration(shading));
  if (result == Q480X_CALIBRATED && !writeShadingFile(shading)) result = Q480X_CALIBRATION_NOT_SAVED;
  ReleasePrinterPorts();
  return result == Q480X_CALIBRATED ? 1 : 0;
}

int IO_CalibrationResult(void) { return driverState().calibrationResult; }

// Nothing is thrown across the entry point: a choice that cannot be made answers "".
const char* IO_ChoosePortService(const char* name) {
  static std::string inForce;
  try {
    inForce = ChoosePortService(name ? name : "");
  } catch (...) {
    inForce.clear();
  }
  return inForce.c_str();
}

int IO_ResolutionInfo(short* max, short* min, short* step) {
  *max = kMaxResolution;
  *min = kMinResolution;
  *step = kResolutionStep;
  return 1;
}

// Kept for the interface: the front end binds it but never calls it.
short IO_GetPreviewResolution(void) { return kPreviewResolution; }

int IO_HardwareCheck(char* modelName, char* interfaceName, char* accessoryName, char* versionMajor,
                     char* versionMinor, short* portBase, short* value7, short* value8) {
  if (!ClaimPrinterPorts()) return 0;
  const std::uint16_t port = FindScannerPort();
  *portBase = static_cast<short>(port);
  const InterfaceMode mode = port != 0 ? GetInterfaceMode(port) : InterfaceMode::Unknown;
  if (mode == InterfaceMode::Unknown) {
    ReleasePrinterPorts();
    return 0;
  }
  loadString(kInterfaceEcp + static_cast<int>(mode), interfaceName, Q480X_INTERFACE_NAME_SIZE);
  std::strcpy(accessoryName, "None");
  const std::uint16_t firmware = ReverseCommand_LPT(port, REG_FIRMWARE, mode);
  const int low = firmware & 0xFF;
  switch (firmware >> 8) {
    case FIRMWARE_Q480:
      writeVersion(versionMajor, firmware >> 12);
      writeVersion(versionMinor, low);
      loadString(kModelQ480, modelName, Q480X_MODEL_NAME_SIZE);
      break;
    case FIRMWARE_Q480XA:
      writeVersion(versionMajor, (low >> 4) & 0x0F);
      writeVersion(versionMinor, low & 0x0F);
      loadString(kModelQ480XA, modelName, Q480X_MODEL_NAME_SIZE);
      break;
    default:
      ReleasePrinterPorts();
      return 0;
  }
  *value7 = 0;
  *value8 = 0;
  ReleasePrinterPorts();
  return 1;
}

void* IO_GetHalftonePattern(char* names, short* count) {
  *count = kPatternCount;
  std::memset(names, 0, Q480X_HALFTONE_NAMES_SIZE);
  char* at = names;
  for (int id = kPattern8x8Diagonal; id <= kPattern4x4Diagonal; ++id) {
    loadString(id, at, kHalftoneNameLimit);
    at += std::strlen(at) + 1;
  }
  return names;
}

int IO_GetPatternData(int pattern, unsigned char* matrix, short* width, short* height) {
  PatternShape shape;
  if (!patternShape(pattern, shape)) return 0;
  *width = static_cast<short>(shape.size);
  *height = static_cast<short>(shape.size);
  copyPatternMatrix(shape, matrix);
  return 1;
}

int IO_AdjustChannelValue(unsigned char* table, int brightness, int contrast, int gamma, int highlight,
                          int shadow) {
  buildToneTable(table, brightness, contrast, gamma, highlight, shadow);
  return 1;
}

int IO_IsCapableOf(int capability) {
  const short code = static_cast<short>(capability);
  return code == Q480X_CAPABILITY_TRUE_COLOUR || code == Q480X_CAPABILITY_ASSUMED ? 1 : 0;
}

// Kept for the interface: no paper names and no filter names are offered; one entry
// point answers both.
short IO_GetPaperNames(char*) { return 0; }
short IO_GetFilterNames(char*) __attribute__((alias("IO_GetPaperNames")));

// Kept for the interface: no accessory is ever attached; one entry point answers for
// all four.
int IO_IsADFAttached(void) { return 0; }
int IO_IsTransA4Attached(void) __attribute__((alias("IO_IsADFAttached")));
int IO_IsTransA5Attached(void) __attribute__((alias("IO_IsADFAttached")));
int IO_IsSlideAttached(void) __attribute__((alias("IO_IsADFAttached")));

}  // extern "C"
