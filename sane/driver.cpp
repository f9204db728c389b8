#include "sane/driver.h"

#include <array>
#include <utility>

#include "engine/binding.h"
#include "platform/paths.h"
#include "q480x/q480x.h"

namespace sane_q480x {

namespace {

constexpr const char* kDriverFileName = "q480x.so";

std::string withoutTrailingSpace(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool hasEveryEntryUsed(const pelvane::DriverTable& io) {
  return io.startScan && io.endScan && io.startScanPage && io.endScanPage && io.getImageBlock && io.feedPage &&
         io.isPaperOn && io.hardwareCheck && io.resolutionInfo && io.calibrateScanner && io.getHalftonePattern;
}

// Driver codes -1..-9 in order, then 0.
constexpr std::array<std::pair<int, SANE_Status>, 10> kDriverCodes{{
    {-1, SANE_STATUS_IO_ERROR},       // not connected
    {-2, SANE_STATUS_IO_ERROR},       // hardware error: the scanner stopped answering
    {-3, SANE_STATUS_JAMMED},         // feed error
    {-4, SANE_STATUS_CANCELLED},      // aborted
    {-5, SANE_STATUS_NO_DOCS},        // no paper
    {-6, SANE_STATUS_JAMMED},         // paper jam
    {-7, SANE_STATUS_IO_ERROR},       // disk error
    {-8, SANE_STATUS_DEVICE_BUSY},    // port busy
    {-9, SANE_STATUS_NO_MEM},         // out of memory
    {0, SANE_STATUS_IO_ERROR},        // scanner error
}};

constexpr std::pair<int, CalibrationFailure> kCalibrationFailures[] = {
    {Q480X_CALIBRATION_NOT_WHITE,
     {SANE_STATUS_INVAL,
      "the calibration sheet is not white (print, a tint or uneven paper where the scanner measures, two "
      "inches in): insert a clean white sheet and calibrate again; the previous calibration is kept"}},
    {Q480X_CALIBRATION_NOT_SAVED,
     {SANE_STATUS_IO_ERROR,
      "the calibration was measured but could not be saved as %s (disk full, or the directory not "
      "writable); the previous calibration is kept"}},
    {Q480X_CALIBRATION_NO_SHEET,
     {SANE_STATUS_NO_DOCS, "no sheet was found for the calibration: insert a clean white sheet and calibrate again"}},
    {Q480X_CALIBRATION_PORT_BUSY, {SANE_STATUS_DEVICE_BUSY, "another program holds the printer port"}},
};

}  // namespace

CalibrationFailure calibrationFailure(int result) {
  for (const auto& [code, failure] : kCalibrationFailures)
    if (code == result) return failure;
  return {SANE_STATUS_IO_ERROR, "the scanner does not answer: check its cable and that it is switched on"};
}

bool loadDriver(Driver& driver, std::string& error) {
  driver.module = platform::Module::load(kDriverFileName, platform::pluginDirectory());
  if (!driver.module) {
    error = "cannot load " + std::string(kDriverFileName) + ": " + driver.module.error();
    return false;
  }
  driver.io = {};
  driver.io.forEachEntry([&](const char* name, auto& pointer) {
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(driver.module.symbol(name));
  });
  driver.calibrationResult =
      reinterpret_cast<decltype(&::IO_CalibrationResult)>(driver.module.symbol("IO_CalibrationResult"));
  if (hasEveryEntryUsed(driver.io)) return true;
  error = std::string(kDriverFileName) + " lacks an entry point the backend needs";
  driver.module.release();
  return false;
}

bool checkHardware(const pelvane::DriverTable& io, ScannerFound& found) {
  pelvane::HardwareCheckScratch s;
  if (io.hardwareCheck(s.modelName, s.interfaceName, s.accessoryName, s.versionMajor, s.versionMinor, &s.portBase,
                       &s.value7, &s.value8) == 0)
    return false;
  found.model = withoutTrailingSpace(s.modelName);
  found.portBase = static_cast<std::uint16_t>(s.portBase);
  return true;
}

SANE_Status statusOfJobStart(int answer) {
  switch (answer) {
    case 1: return SANE_STATUS_GOOD;
    case -1: return SANE_STATUS_DEVICE_BUSY;
    case -9: return SANE_STATUS_NO_MEM;
    default: return SANE_STATUS_IO_ERROR;  // no scanner (0), no transfer method (-2)
  }
}

SANE_Status statusOfPageStart(int answer) {
  if (answer == 0 || answer == -1) return SANE_STATUS_IO_ERROR;
  if (answer == -9) return SANE_STATUS_NO_MEM;
  return SANE_STATUS_GOOD;
}

SANE_Status statusOfDriverCode(int code) {
  for (const auto& [driverCode, status] : kDriverCodes)
    if (driverCode == code) return status;
  return SANE_STATUS_IO_ERROR;
}

}  // namespace sane_q480x
