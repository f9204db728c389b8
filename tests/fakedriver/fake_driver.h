#pragma once

// A scriptable stand-in for a model driver module. Every copy of the module
// (fake_a.so, fake_b.so, ...) keeps its own FakeDriverControl; a test reaches it
// by opening the same file with dlopen and calling fake_driver_control(), sets the
// answers, lets Pelvane load and call the module, and reads the call log.

#include <cstdint>
#include <cstring>

#define FAKE_DRIVER_API __attribute__((visibility("default")))

enum class FakeEntry : int {
  HasScanner,
  HardwareCheck,
  StartScan,
  EndScan,
  ResetHardware,
  ProcessPaperJam,
  TrueColor,
  StartScanPage,
  EndScanPage,
  ResolutionInfo,
  DoCalibration,
  CalibrateScanner,
  FeedPage,
  IsPaperOn,
  GetImageBlock,
  GetHalftonePattern,
  GetPatternData,
  AdjustChannelValue,
  IsCapableOf,
  IsADFAttached,
  IsTransA4Attached,
  IsTransA5Attached,
  IsSlideAttached,
  GetPaperNames,
  GetFilterNames,
  GetPreviewResolution,
  Count
};

// Bytes of the delivered image: a function of the page line (counted from the
// first line after IO_StartScanPage) and the byte within the line, so a test can
// compute what each byte of a page file must hold.
struct FakePattern {
  int seed = 0;
  int lineStep = 1;
  int byteStep = 0;

  std::uint8_t byteAt(int line, int byteInLine) const {
    return static_cast<std::uint8_t>(seed + line * lineStep + byteInLine * byteStep);
  }
};

// Bytes in one delivered line, as the page file holds it (lines padded to 4 bytes).
inline int fakeBytesPerLine(int scanMode, int width) {
  const int bits = scanMode == 1 ? 8 : scanMode == 4 ? 24 : 1;
  return (width * bits + 31) / 32 * 4;
}

// One answer of IO_GetImageBlock: the result it returns (lines delivered, or a
// negative driver code). Positive results fill that many lines (at most the
// number asked for) with the pattern.
struct FakeBlock {
  short result = 0;
};

struct FakeDriverControl {
  static constexpr int kMaxBlocks = 256;
  static constexpr int kMaxLog = 1024;
  static constexpr int kSettingsSize = 86;

  // --- answers ---
  int hasScanner = 1;
  int hardwareCheck = 1;
  char modelName[100] = "FAKE01";
  char interfaceName[16] = "ECP";
  char accessoryName[32] = "";
  char versionMajor[12] = "01";
  char versionMinor[12] = "05";
  short portBase = 0x378;
  short value7 = 0;
  short value8 = 0;

  int startScan = 1;
  int endScan = 1;
  int processPaperJam = 1;
  int trueColor = 1;              // IO_TrueColor, and IO_IsCapableOf(1000)
  int otherCapabilities = 0;      // IO_IsCapableOf for every other number
  int calibrate = 1;              // IO_CalibrateScanner and IO_DoCalibration
  int calibrationResult = 1;      // IO_CalibrationResult
  int isPaperOn = 1;
  int feedPage = 1;
  short maxResolution = 600;
  short minResolution = 50;
  short stepResolution = 50;
  int adfAttached = 0;
  int transA4Attached = 0;
  int transA5Attached = 0;
  int slideAttached = 0;
  short previewResolution = 75;
  short paperNameCount = 0;
  char paperNames[260] = "";      // copied into the caller's buffer as given (up to 260 bytes)
  short filterNameCount = 0;
  char filterNames[260] = "";

  // IO_StartScanPage: its result and the page size it reports.
  int startScanPageResult = 1;
  int pageWidth = 0;
  int pageHeight = 0;

  // IO_GetImageBlock: the scripted answers in order, then `afterBlocks`.
  FakeBlock blocks[kMaxBlocks] = {};
  int blockCount = 0;
  short afterBlocks = 0;
  FakePattern pattern;

  // --- what happened ---
  int calls[static_cast<int>(FakeEntry::Count)] = {};
  FakeEntry log[kMaxLog] = {};       // the entries called, in order
  int logLength = 0;
  int nextBlock = 0;                 // index of the next scripted block
  int linesDelivered = 0;            // page lines filled since IO_StartScanPage
  std::uint8_t pageSettings[kSettingsSize] = {};  // the record as IO_StartScanPage saw it
  int lastLinesAsked = 0;            // arguments of the last IO_GetImageBlock
  int lastWidth = 0;
  int lastHeight = 0;
  int lastCapabilityAsked = 0;

  int count(FakeEntry entry) const { return calls[static_cast<int>(entry)]; }
  void script(const short* results, int count) {
    blockCount = count < kMaxBlocks ? count : kMaxBlocks;
    for (int i = 0; i < blockCount; ++i) blocks[i].result = results[i];
  }
};

extern "C" {
// The control block of this copy of the module.
FAKE_DRIVER_API FakeDriverControl* fake_driver_control(void);
// Puts every answer back to its default and clears the log.
FAKE_DRIVER_API void fake_driver_reset(void);
}

using FakeDriverControlFn = FakeDriverControl* (*)();
using FakeDriverResetFn = void (*)();
