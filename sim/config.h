#pragma once

// What the virtual scanner is and what goes wrong with it. Processes set it through
// the environment, tests in-process through the struct:
//
//   Q480X_SIM_SHEET     BMP file of the sheet in the feeder; "white" for a white
//                       calibration sheet; unset: the sample sheet
//   Q480X_SIM_SHEETS    sheets in the feeder (default 1); each eject draws in the next
//   Q480X_SIM_HARDWARE  ecp (default: port with an ECP chip), spp (bidirectional port,
//                       no ECP chip), nibble (output-only port: answers by nibbles)
//   Q480X_SIM_FIRMWARE  the firmware register, e.g. 0x3015 (default 0x3012)
//   Q480X_SIM_BASE      the port base the scanner hangs on (default 0x378)
//   Q480X_SIM_FAULT     none, noscanner, busy (another program holds the port),
//                       nopaper, noready (the ready line never comes),
//                       jam:N or cable:N (at sheet row N, in 300-dpi rows)

#include <cstdint>
#include <memory>
#include <string>

#include "sim/sheet.h"

namespace sim {

enum class PortHardware { Ecp, Bidirectional, NibbleOnly };

enum class Fault {
  None,
  NoScanner,        // nothing answers on the port
  PortBusy,         // another program holds the printer port
  NoPaper,          // the feeder is empty
  ReadyNeverComes,  // the scanner answers but never readies a line
  Jam,              // the sheet stops at faultRow until it is ejected
  CablePulled,      // the scanner vanishes when the sheet reaches faultRow
};

struct Config {
  std::uint16_t base = 0x378;
  PortHardware hardware = PortHardware::Ecp;
  std::uint16_t firmware = 0x3012;
  // The sheet: `sheet` when set, else `sheetFile` ("white" for a white sheet), else the
  // sample sheet.
  std::shared_ptr<const Sheet> sheet;
  std::string sheetFile;
  int sheets = 1;
  Fault fault = Fault::None;
  int faultRow = 0;
};

// The configuration the environment asks for. A value that cannot be understood is
// reported on stderr and its default kept.
Config configFromEnvironment();

// Parses the value of Q480X_SIM_FAULT; false when it is not understood.
bool parseFault(const std::string& text, Fault& fault, int& row);

}  // namespace sim
