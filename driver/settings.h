#pragma once

// The module's private copy of the caller's 86-byte scan-settings record, and the
// corrections that make any record scannable.

#include <bit>
#include <cstdint>

namespace q480x::driver {

static_assert(std::endian::native == std::endian::little, "the settings record is little-endian");

struct ChannelTone {
  std::int16_t bright;
  std::int16_t contrast;
  std::int16_t gamma;
  std::int16_t highlight;
  std::int16_t shadow;
};

enum ScanMode : std::int16_t { kGray = 1, kBlackWhite = 2, kHalftone = 3, kTrueColour = 4 };

// Field for field the caller's record; only the fields the module uses are named
// for what they do, the others keep their place.
struct PageSettings {
  std::int16_t scanMode;
  std::int16_t scanSize;
  std::int16_t resolution;
  ChannelTone tone[4];  // all/gray, red, green, blue
  std::int16_t halftone;
  std::int16_t reserved;
  std::int16_t compress;
  std::int16_t trimEdge;
  std::int16_t deskew;
  std::int16_t scanPage;
  std::int16_t autoScan;
  std::int16_t paperSource;
  std::int16_t qualityScan;
  std::int16_t threshold;
  std::int16_t filterType;
  std::int16_t inversion;
  std::int16_t colorMatch;
  std::int16_t channel;
  std::int16_t top;
  std::int16_t left;
  std::int16_t bottom;
  std::int16_t right;
  std::int16_t paperType;
  std::int16_t exposureTime;
};
static_assert(sizeof(PageSettings) == 86);

inline constexpr int kMaxResolution = 1200;
inline constexpr int kMinResolution = 50;

// Copies the caller's record byte for byte.
PageSettings copySettings(const void* record);

// Replaces every value the module cannot scan with its default.
void correctSettings(PageSettings& settings);

struct PageSize {
  int width;   // pixels per line
  int height;  // lines
};

PageSize pageSize(const PageSettings& settings);

}  // namespace q480x::driver
