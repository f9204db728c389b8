#pragma once

// The module's one state, global to the process as the entry points are.

#include <cstdint>

#include "driver/acquisition.h"
#include "driver/settings.h"
#include "driver/shading.h"
#include "driver/tone.h"
#include "link/scanner_link.h"

namespace q480x::driver {

enum ScanStatus : int {
  ST_IDLE = 0,
  ST_NO_SCANNER = 1,
  ST_NO_INTERFACE = 2,
  ST_PORT_BUSY = 8,
  ST_READY = 10,
};

struct DriverState {
  int scanStatus = ST_IDLE;
  ShadingRecord shading{};
  ToneTables tone{};
  PageSettings settings{};
  bool firstBlock = false;
  bool pageJammed = false;  // the lines stopped with the sheet still in the path
  std::uint16_t port = 0;
  InterfaceMode mode = InterfaceMode::Unknown;
  PageReader page;
  int calibrationResult = 0;  // IO_CalibrationResult: no calibration has run yet
};

DriverState& driverState();

// Back to the state of a freshly loaded module (tests).
void resetDriverState();

}  // namespace q480x::driver
