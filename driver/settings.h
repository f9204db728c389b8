#pragma once

// The module's private copy of the caller's 86-byte scan-settings record, and the
// corrections that make any record scannable.

#include <cstdint>

#include "q480x/q480x.h"

namespace q480x::driver {

using ChannelTone = ::Q480X_ChannelTone;

enum ScanMode : std::int16_t {
  kGray = Q480X_MODE_GRAY,
  kBlackWhite = Q480X_MODE_BLACK_WHITE,
  kHalftone = Q480X_MODE_HALFTONE,
  kTrueColour = Q480X_MODE_TRUE_COLOUR,
};

// The caller's record as the module keeps it for the page.
using PageSettings = ::Q480X_ScanSettings;

inline constexpr int kMaxResolution = 1200;
inline constexpr int kMinResolution = 50;

// Copies the caller's record byte for byte.
PageSettings copySettings(const void* record);

// Replaces every value the module cannot scan with its default.
void correctSettings(PageSettings& settings);

}  // namespace q480x::driver
