#pragma once

// Calibration with a white sheet: balancing the exposure times of the three
// colours, then measuring the white reference of every sensor pixel.

#include <cstdint>

#include "driver/shading.h"

namespace q480x::driver {

// Flags of Analyse: colours whose exposure should rise, and "look again".
inline constexpr int kRaiseRed = 0x01;
inline constexpr int kRaiseGreen = 0x04;
inline constexpr int kRaiseBlue = 0x10;
inline constexpr int kFirstLook = 0x40;

inline constexpr int kExposureStep = 80;
inline constexpr int kBalancePasses = 33;

// Looks at the centre of one line of 2552 colour pixels (blue, green, red) and
// answers which colours are still too dark.
int analyseWhiteLine(const std::uint8_t* line, int flags);

// Raises the exposure of each flagged colour by one step, at most to the maximum.
void raiseExposures(std::uint16_t exposure[3], int flags);

// The colour whose time is strictly longer than the two others, or -1.
int longestExposure(const std::uint16_t exposure[3]);

// Averages the values above the noise floor over `count` lines of `pixels` colour
// pixels into the red, green and blue references; pixels without such a value keep
// their reference.
void measureWhiteReferences(const std::uint8_t* lines, int count, int pixels, std::uint8_t* red,
                            std::uint8_t* green, std::uint8_t* blue);

// Whether `count` colour lines of `pixels` pixels read a white sheet, so that white
// references measured from them can be trusted (the rule is beside its constants).
bool readsWhiteSheet(const std::uint8_t* lines, int count, int pixels);

enum class CalibrationRun { Measured, NoScanner, NoSheet, NotWhite };

// Runs a calibration on the scanner with `shading` as the starting point; Measured
// when the white references were measured from a white sheet.
CalibrationRun runCalibration(ShadingRecord& shading);

}  // namespace q480x::driver
