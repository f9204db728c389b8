#pragma once

// Binds a DriverTable to the model driver's own entry points that the settings
// pages ask (linked in, with the virtual scanner behind them), as Pelvane binds
// them from the loaded module.

#include "engine/scanner.h"
#include "q480x/q480x.h"

inline void bindModelDriver(pelvane::DriverTable& d) {
  d.resolutionInfo = IO_ResolutionInfo;
  d.isCapableOf = IO_IsCapableOf;
  d.getHalftonePattern = IO_GetHalftonePattern;
  d.getPatternData = IO_GetPatternData;
  d.adjustChannelValue = IO_AdjustChannelValue;
  d.hardwareCheck = IO_HardwareCheck;
  d.getPaperNames = IO_GetPaperNames;
  d.getFilterNames = IO_GetFilterNames;
  d.isADFAttached = IO_IsADFAttached;
  d.isSlideAttached = IO_IsSlideAttached;
  d.isTransA5Attached = IO_IsTransA5Attached;
  d.isTransA4Attached = IO_IsTransA4Attached;
}
