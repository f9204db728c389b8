// One source for every copy of the fake module; compile definitions leave out entries:
// FAKE_MINIMAL exports only what Pelvane requires (with IO_TrueColor and IO_DoCalibration,
// and IO_HardwareCheck as the only probe); FAKE_INERT exports no IO_ name at all.
// FAKE_DEFAULT_HAS_SCANNER sets the default answer of the probes.

#include "fakedriver/fake_driver.h"

#include <algorithm>
#include <cstring>

#include "q480x/q480x.h"

#ifndef FAKE_DEFAULT_HAS_SCANNER
// Unless the build defines it, the probes report a scanner.
#define FAKE_DEFAULT_HAS_SCANNER 1
#endif

namespace {

// One control record per loaded copy of the module, created on first use with the probe defaults.
// Tests reach it through fake_driver_control to set answers and read call counts.
FakeDriverControl& control() {
  static FakeDriverControl state = [] {
    FakeDriverControl initial;
    initial.hasScanner = FAKE_DEFAULT_HAS_SCANNER;
    initial.hardwareCheck = FAKE_DEFAULT_HAS_SCANNER;
    return initial;
  }();
  return state;
}

#ifndef FAKE_INERT
// Counts the call for its entry and appends the entry to the log until kMaxLog entries are held.
// Later calls are still counted but not logged. The record is returned so each entry point reads
// its answer from it.
FakeDriverControl& record(FakeEntry entry) {
  FakeDriverControl& c = control();
  ++c.calls[static_cast<int>(entry)];
  if (c.logLength < FakeDriverControl::kMaxLog) c.log[c.logLength++] = entry;
  return c;
}

// Copies at most room bytes of the source array, whose size N includes its terminator, and writes
// a NUL at the last copied byte, so a longer source is cut to room − 1 characters.
template <std::size_t N>
void copyText(char* destination, const char (&source)[N], std::size_t room) {
  std::memcpy(destination, source, std::min(N, room));
  destination[std::min(N, room) - 1] = '\0';
}
#endif

}  // namespace

extern "C" {

FAKE_DRIVER_API FakeDriverControl* fake_driver_control(void) { return &control(); }

FAKE_DRIVER_API void fake_driver_reset(void) {
  // Returns to the value-initialized record and then the probe defaults, the same state first use
  // creates.
  control() = FakeDriverControl{};
  control().hasScanner = FAKE_DEFAULT_HAS_SCANNER;
  control().hardwareCheck = FAKE_DEFAULT_HAS_SCANNER;
}

#ifndef FAKE_INERT

Q480X_API int IO_HardwareCheck(char* modelName, char* interfaceName, char* accessoryName, char* versionMajor,
                               char* versionMinor, short* portBase, short* value7, short* value8) {
  FakeDriverControl& c = record(FakeEntry::HardwareCheck);
  // A hardwareCheck of 0 reports no hardware and leaves every output untouched.
  if (c.hardwareCheck == 0) return 0;
  // Room as the callers give it: model name 52 bytes at least, accessory name 32.
  copyText(modelName, c.modelName, 52);
  copyText(interfaceName, c.interfaceName, 16);
  copyText(accessoryName, c.accessoryName, 32);
  copyText(versionMajor, c.versionMajor, 12);
  copyText(versionMinor, c.versionMinor, 12);
  *portBase = c.portBase;
  *value7 = c.value7;
  *value8 = c.value8;
  // The control value itself is the answer, so tests can return values other than 1.
  return c.hardwareCheck;
}

Q480X_API int IO_StartScan(int) { return record(FakeEntry::StartScan).startScan; }
Q480X_API int IO_EndScan(void) { return record(FakeEntry::EndScan).endScan; }
Q480X_API void IO_ResetHardware(void) { record(FakeEntry::ResetHardware); }
Q480X_API int IO_ProcessPaperJam(void) { return record(FakeEntry::ProcessPaperJam).processPaperJam; }
Q480X_API int IO_TrueColor(void) { return record(FakeEntry::TrueColor).trueColor; }
Q480X_API int IO_DoCalibration(void) { return record(FakeEntry::DoCalibration).calibrate; }
Q480X_API int IO_FeedPage(void) { return record(FakeEntry::FeedPage).feedPage; }
Q480X_API int IO_IsPaperOn(void) { return record(FakeEntry::IsPaperOn).isPaperOn; }

Q480X_API int IO_StartScanPage(const void* settings, int* width, int* height) {
  FakeDriverControl& c = record(FakeEntry::StartScanPage);
  std::memcpy(c.pageSettings, settings, FakeDriverControl::kSettingsSize);
  c.linesDelivered = 0;
  if (width) *width = c.pageWidth;
  if (height) *height = c.pageHeight;
  return c.startScanPageResult;
}

Q480X_API void IO_EndScanPage(void) { record(FakeEntry::EndScanPage); }

Q480X_API short IO_GetImageBlock(unsigned char* buffer, int lines, const void* settings, int width, int height) {
  FakeDriverControl& c = record(FakeEntry::GetImageBlock);
  c.lastLinesAsked = lines;
  c.lastWidth = width;
  c.lastHeight = height;
  // Scripted block results are returned in order. Once they are used up, afterBlocks answers every
  // later call, and a result of 0 or less leaves the buffer unwritten.
  const short result = c.nextBlock < c.blockCount ? c.blocks[c.nextBlock++].result : c.afterBlocks;
  if (result <= 0) return result;
  std::int16_t scanMode = 0;
  // The first two bytes of the settings are taken as the scan mode, which sets the line length.
  std::memcpy(&scanMode, settings, sizeof scanMode);
  const int bytesPerLine = fakeBytesPerLine(scanMode, width);
  // A result larger than `lines` fills only `lines` lines but is still returned in full. Lines
  // follow one another at fakeBytesPerLine bytes.
  const int filled = std::min<int>(result, lines);
  for (int line = 0; line < filled; ++line) {
    for (int byte = 0; byte < bytesPerLine; ++byte) {
      // The pattern is indexed by the page's running line count, so consecutive blocks continue
      // it.
      buffer[line * bytesPerLine + byte] = c.pattern.byteAt(c.linesDelivered + line, byte);
    }
  }
  c.linesDelivered += filled;
  return result;
}

Q480X_API int IO_ResolutionInfo(short* max, short* min, short* step) {
  FakeDriverControl& c = record(FakeEntry::ResolutionInfo);
  *max = c.maxResolution;
  *min = c.minResolution;
  *step = c.stepResolution;
  return 1;
}

#ifndef FAKE_MINIMAL

Q480X_API int IO_HasScanner(void) { return record(FakeEntry::HasScanner).hasScanner; }
Q480X_API int IO_CalibrateScanner(int) { return record(FakeEntry::CalibrateScanner).calibrate; }
// Reads the control record without record(), so this call is neither counted nor logged.
Q480X_API int IO_CalibrationResult(void) { return control().calibrationResult; }

Q480X_API int IO_IsCapableOf(int capability) {
  FakeDriverControl& c = record(FakeEntry::IsCapableOf);
  c.lastCapabilityAsked = capability;
  // Capability 1000 answers with the same trueColor value as IO_TrueColor; every other capability
  // gets otherCapabilities.
  return capability == 1000 ? c.trueColor : c.otherCapabilities;
}

Q480X_API int IO_IsADFAttached(void) { return record(FakeEntry::IsADFAttached).adfAttached; }
Q480X_API int IO_IsTransA4Attached(void) { return record(FakeEntry::IsTransA4Attached).transA4Attached; }
Q480X_API int IO_IsTransA5Attached(void) { return record(FakeEntry::IsTransA5Attached).transA5Attached; }
Q480X_API int IO_IsSlideAttached(void) { return record(FakeEntry::IsSlideAttached).slideAttached; }
Q480X_API short IO_GetPreviewResolution(void) { return record(FakeEntry::GetPreviewResolution).previewResolution; }

Q480X_API short IO_GetPaperNames(char* names) {
  FakeDriverControl& c = record(FakeEntry::GetPaperNames);
  // The whole paperNames array is copied whatever the count, so the caller's buffer needs that
  // much room.
  std::memcpy(names, c.paperNames, sizeof c.paperNames);
  return c.paperNameCount;
}

Q480X_API short IO_GetFilterNames(char* names) {
  FakeDriverControl& c = record(FakeEntry::GetFilterNames);
  std::memcpy(names, c.filterNames, sizeof c.filterNames);
  return c.filterNameCount;
}

Q480X_API void* IO_GetHalftonePattern(char*, short* count) {
  record(FakeEntry::GetHalftonePattern);
  *count = 0;
  return nullptr;
}

Q480X_API int IO_GetPatternData(int, unsigned char*, short* width, short* height) {
  record(FakeEntry::GetPatternData);
  *width = 0;
  *height = 0;
  return 0;
}

Q480X_API int IO_AdjustChannelValue(unsigned char* table, int, int, int, int, int) {
  record(FakeEntry::AdjustChannelValue);
  // Fills an identity table in which each of the 256 levels maps to itself, whatever the other
  // arguments are.
  for (int level = 0; level < 256; ++level) table[level] = static_cast<unsigned char>(level);
  return 1;
}

#endif  // FAKE_MINIMAL
#endif  // FAKE_INERT

}  // extern "C"
