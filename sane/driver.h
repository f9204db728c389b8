#pragma once

// The model driver q480x.so as the backend uses it: found in Pelvane's plugin
// directory, as libpelvane finds it, its IO_ entry points bound by name, and its
// answers turned into SANE statuses.

#include <sane/sane.h>

#include <string>

#include "platform/module.h"
#include "q480x/q480x.h"

namespace sane_q480x {

struct Driver {
  platform::Module module;
  q480x::EntryPoints io;
  decltype(&::IO_CalibrationResult) calibrationResult = nullptr;  // null when the driver does not say
  decltype(&::IO_ChoosePortService) choosePortService = nullptr;
};

// Loads q480x.so; false with `error` set when it cannot be loaded or lacks an entry
// point the backend calls.
bool loadDriver(Driver& driver, std::string& error);

// Hands the configuration's choice of port service to the driver, which ranks it
// below Q480X_PORT_SERVICE in the environment; true when the virtual scanner is the
// service in force.
bool chooseVirtualScanner(const Driver& driver, bool virtualScanner);

// The scanner the driver finds: its model name and port base; false when none answers.
struct ScannerFound {
  std::string model;
  std::uint16_t portBase = 0;
};
bool checkHardware(const q480x::EntryPoints& io, ScannerFound& found);

// The answer of IO_StartScan: 1 when the job is open.
SANE_Status statusOfJobStart(int answer);
// The answer of IO_StartScanPage: anything but 0, -1 and -9 starts the page.
SANE_Status statusOfPageStart(int answer);
// A driver code of IO_GetImageBlock (0 and -1..-9, not Q480X_BLOCK_PAGE_ENDED).
SANE_Status statusOfDriverCode(int code);

// A failed calibration's status and what to tell the user, from IO_CalibrationResult.
struct CalibrationFailure {
  SANE_Status status;
  const char* message;  // with one %s for the calibration file's path
};
CalibrationFailure calibrationFailure(int result);

}  // namespace sane_q480x
