#pragma once

// The scanner's calibration without a window, as SCAN_CalibrateScanner and the
// wizard's last step run it.

#include <optional>

#include "engine/scanner.h"
#include "engine/windows_api.h"

namespace pelvane {

// The driver's calibration: IO_CalibrateScanner with the paper source of the
// current settings, else IO_DoCalibration; true on a nonzero answer. Without
// either entry (no module loaded) the calibration fails.
PELVANE_WINDOWS_API bool calibrateScanner(ScanApp& app);

// Why the driver's last calibration failed (IO_CalibrationResult, one of the
// Q480X_CALIBRATION_ values); nullopt for a driver that does not say.
PELVANE_WINDOWS_API std::optional<int> calibrationFailure(const ScanApp& app);

// Shows why the driver's last calibration failed, when the driver says
// (IO_CalibrationResult): a sheet that is not white, one that could not be saved, no
// sheet, no scanner, a busy port.
void reportCalibrationFailure(const ScanApp& app);

}  // namespace pelvane
