#pragma once

// The calibration record: exposure times per colour and a white reference for
// every sensor pixel at both native resolutions. Kept in the shading file
// (Q480X_SHADING_FILE_NAME) in the system directory exactly as in memory.

#include <cstdint>
#include <filesystem>

#include "driver/line_steps.h"
#include "q480x/q480x.h"

namespace q480x::driver {

inline constexpr int kSensorPixels300 = 2552;
inline constexpr int kSensorPixels150 = 1276;

enum Colour : int { kRed = 0, kGreen = 1, kBlue = 2 };

struct ShadingRecord {
  std::uint16_t exposure[3];        // red, green, blue
  std::uint16_t longestExposure;    // colour with the longest exposure, written by calibration
  std::uint8_t reserved[4];         // preserved
  std::uint8_t white300[3][kSensorPixels300];  // red, green, blue
  std::uint8_t white150[3][kSensorPixels150];
};
static_assert(sizeof(ShadingRecord) == Q480X_SHADING_FILE_SIZE);

inline constexpr std::uint16_t kDefaultExposure = 5900;
inline constexpr std::uint16_t kMaxExposure = 8400;

ShadingRecord defaultShading();

// The white references of the 300-dpi (high resolution) or the 150-dpi sensor.
WhiteReference whiteReference(const ShadingRecord& shading, bool highResolution);

std::filesystem::path shadingFilePath();

// Reads the shading file; a missing file is created empty. Anything but a file of
// exactly the record's size gives the defaults and leaves the file as it is.
ShadingRecord loadShadingFile();

// Replaces the shading file with `shading` through a temporary file and a rename,
// so that a crash never leaves half a record. False when it could not be written.
bool writeShadingFile(const ShadingRecord& shading);

}  // namespace q480x::driver
