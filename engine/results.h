#pragma once

// ScanResult: the answer of scanning a page into a file. 0..9 are errors with
// fixed messages, 10 is success, and any larger value is success carrying the
// thumbnail size (height in the high 16 bits, width in the low 16).

#include <cstdint>

#include "engine/windows_api.h"

namespace pelvane {

enum ScanResult : std::int32_t {
  SR_SCANNER_ERROR = 0,
  SR_NOT_CONNECTED = 1,
  SR_HARDWARE_ERROR = 2,
  SR_FEED_ERROR = 3,
  SR_ABORTED = 4,
  SR_NO_PAPER = 5,
  SR_PAPER_JAM = 6,
  SR_DISK_ERROR = 7,
  SR_PORT_BUSY = 8,
  SR_OUT_OF_MEMORY = 9,
  SR_OK = 10,
};

constexpr bool scanSucceeded(std::int32_t result) { return result >= SR_OK; }

// The message of a result: 1 with the text copied for 0..9 (and a coding-error text
// for a negative code), 0 with the buffer untouched for 10 and above. The buffer
// must hold 160 bytes.
PELVANE_WINDOWS_API int GetScanErrorText(int code, char* buffer);

// A driver code (0, -1..-9) as a ScanResult; anything else is a coding error and
// gives SR_SCANNER_ERROR.
ScanResult MapDriverError(int driverCode);

}  // namespace pelvane
