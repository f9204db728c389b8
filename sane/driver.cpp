/*
 * Loads q480x.so from the plugin directory and binds its entry points into a Driver. loadDriver
 * must succeed before chooseVirtualScanner or checkHardware, since they call through the bound
 * pointers without checking them. The status helpers turn the driver's integer answers into
 * SANE_Status values through small tables and switches, with SANE_STATUS_IO_ERROR for any answer
 * they do not list. calibrationFailure does the same for calibration results, pairing each with a
 * message for the user.
 */
#include "sane/driver.h"

#include <array>
#include <cstring>
#include <utility>

#include "platform/paths.h"

namespace sane_q480x {

namespace {

constexpr const char* kDriverFileName = "q480x.so";
constexpr const char* kVirtualService = "sim";
constexpr const char* kRealPortService = "ppdev";  // real ports through the kernel

std::string withoutTrailingSpace(std::string text) {
  // "Q480X   " becomes "Q480X"; for an all-space text find_last_not_of gives npos, npos + 1 wraps
  // to 0 and the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// calibrationResult is not among these because the backend can do without it; choosePortService is
// checked separately in loadDriver.
bool hasEveryEntryUsed(const q480x::EntryPoints& io) {
  return io.startScan && io.endScan && io.startScanPage && io.endScanPage && io.getImageBlock && io.feedPage &&
         io.isPaperOn && io.hardwareCheck && io.resolutionInfo && io.calibrateScanner && io.getHalftonePattern;
}

// Driver codes -1..-9 in order, then 0.
constexpr std::array<std::pair<int, SANE_Status>, 10> kDriverCodes{{
    {Q480X_BLOCK_NOT_CONNECTED, SANE_STATUS_IO_ERROR},
    {Q480X_BLOCK_HARDWARE_ERROR, SANE_STATUS_IO_ERROR},  // the scanner stopped answering
    {Q480X_BLOCK_FEED_ERROR, SANE_STATUS_JAMMED},
    {Q480X_BLOCK_ABORTED, SANE_STATUS_CANCELLED},
    {Q480X_BLOCK_PAGE_ENDED, SANE_STATUS_NO_DOCS},  // no paper, where it is an error
    {Q480X_BLOCK_PAPER_JAM, SANE_STATUS_JAMMED},
    {Q480X_BLOCK_DISK_ERROR, SANE_STATUS_IO_ERROR},
    {Q480X_BLOCK_PORT_BUSY, SANE_STATUS_DEVICE_BUSY},
    {Q480X_BLOCK_OUT_OF_MEMORY, SANE_STATUS_NO_MEM},
    {0, SANE_STATUS_IO_ERROR},  // scanner error
}};

// Looked up by calibrationFailure; the NOT_SAVED message carries the one %s the caller fills with
// the calibration file's path.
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
  // Any result not in the table, and any success code passed in by mistake, gets this generic
  // no-answer failure.
  return {SANE_STATUS_IO_ERROR, "the scanner does not answer: check its cable and that it is switched on"};
}

bool loadDriver(Driver& driver, std::string& error) {
  driver.module = platform::Module::load(kDriverFileName, platform::pluginDirectory());
  if (!driver.module) {
    error = "cannot load " + std::string(kDriverFileName) + ": " + driver.module.error();
    return false;
  }
  // Clears the entry points first, so a pointer left from an earlier load cannot pass the check
  // below.
  driver.io = {};
  driver.io.bind([&](const char* name) { return driver.module.symbol(name); });
  driver.calibrationResult =
      reinterpret_cast<decltype(&::IO_CalibrationResult)>(driver.module.symbol("IO_CalibrationResult"));
  driver.choosePortService =
      reinterpret_cast<decltype(&::IO_ChoosePortService)>(driver.module.symbol("IO_ChoosePortService"));
  // A missing calibrationResult alone does not fail the load; it stays null.
  if (hasEveryEntryUsed(driver.io) && driver.choosePortService) return true;
  error = std::string(kDriverFileName) + " lacks an entry point the backend needs";
  driver.module.release();
  return false;
}

bool chooseVirtualScanner(const Driver& driver, bool virtualScanner) {
  // The driver returns the service it actually uses, which may differ from the one asked for; a
  // null answer counts as not virtual.
  const char* inForce = driver.choosePortService(virtualScanner ? kVirtualService : kRealPortService);
  return inForce && std::strcmp(inForce, kVirtualService) == 0;
}

bool checkHardware(const q480x::EntryPoints& io, ScannerFound& found) {
  char model[Q480X_MODEL_NAME_SIZE] = {}, interface[Q480X_INTERFACE_NAME_SIZE] = {};
  char accessory[Q480X_ACCESSORY_NAME_SIZE] = {}, major[Q480X_VERSION_TEXT_SIZE] = {}, minor[Q480X_VERSION_TEXT_SIZE] = {};
  short portBase = 0, value7 = 0, value8 = 0;
  // A zero answer means no scanner; `found` is then left untouched. The interface, accessory,
  // version texts and the two last values are read but not kept.
  if (io.hardwareCheck(model, interface, accessory, major, minor, &portBase, &value7, &value8) == 0) return false;
  found.model = withoutTrailingSpace(model);
  // The base arrives as a signed short; the cast restores its unsigned 16-bit value, so 0x378
  // stays 0x378.
  found.portBase = static_cast<std::uint16_t>(portBase);
  return true;
}

SANE_Status statusOfJobStart(int answer) {
  switch (answer) {
    case Q480X_JOB_OPEN: return SANE_STATUS_GOOD;
    case Q480X_JOB_PORT_BUSY: return SANE_STATUS_DEVICE_BUSY;
    // IO_StartScan reports lack of memory with the same code as the block reader.
    case Q480X_BLOCK_OUT_OF_MEMORY: return SANE_STATUS_NO_MEM;
    default: return SANE_STATUS_IO_ERROR;  // no scanner, no transfer method
  }
}

SANE_Status statusOfPageStart(int answer) {
  // Every other answer, positive or negative, counts as a started page.
  if (answer == 0 || answer == Q480X_BLOCK_NOT_CONNECTED) return SANE_STATUS_IO_ERROR;
  if (answer == Q480X_BLOCK_OUT_OF_MEMORY) return SANE_STATUS_NO_MEM;
  return SANE_STATUS_GOOD;
}

// Linear lookup in kDriverCodes; a code outside the table is an I/O error.
SANE_Status statusOfDriverCode(int code) {
  for (const auto& [driverCode, status] : kDriverCodes)
    if (driverCode == code) return status;
  return SANE_STATUS_IO_ERROR;
}

}  // namespace sane_q480x
