#pragma once

// Tone tables: the five tone controls of a channel turned into a 256-entry level
// map, and their application, with the inversion, to delivered lines.

#include <array>
#include <cstdint>

#include "driver/settings.h"

namespace q480x::driver {

using ToneTable = std::array<std::uint8_t, Q480X_TONE_TABLE_SIZE>;

// Fills `table` from the controls; each value counts by its low 16 bits, signed.
void buildToneTable(std::uint8_t* table, int bright, int contrast, int gamma, int highlight, int shadow);
ToneTable buildToneTable(const ChannelTone& tone);

bool isNeutral(const ChannelTone& tone);

// The curve strength -100..100 that gamma × 10 stands for.
int toneCurveStrength(int gamma);

// Table 0 for all/gray, 1..3 for red, green, blue.
using ToneTables = std::array<ToneTable, 4>;
ToneTables buildToneTables(const PageSettings& settings);

// Applies the tables of the page's mode to `count` lines of `stride` bytes with
// `width` pixels each, then the inversion if asked.
void applyTonesAndInversion(const PageSettings& settings, const ToneTables& tables, std::uint8_t* lines,
                            int count, int stride, int width);

}  // namespace q480x::driver
