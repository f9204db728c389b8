/*
 * Turns a channel's five tone controls into a 256-entry byte map and applies those maps, with the
 * optional inversion, to delivered lines in place. buildToneTables fills one table per slot and
 * copies slot 0 into slots 1 to 3 when the page's channel setting is 0. applyTonesAndInversion
 * then picks the gray path, the colour path or a plain inversion from the scan mode and from
 * whether the controls differ from neutral. Inversion is folded into inverted copies of the tables
 * rather than done in a second pass.
 */
#include "driver/tone.h"

#include <algorithm>
#include <cmath>

namespace q480x::driver {

namespace {

// Strength 0 gives exponent 1; strength 100 gives 1/7.99 ≈ 0.125 and strength -100 gives 1/0.01 =
// 100.
double exponentFor(int strength) {
  const double k = strength >= 0 ? 0.0699 : 0.0099;
  return 1.0 / (k * strength + 1.0);
}

// Halves round upward for negative values too: -2.5 becomes -2.
int roundHalfUp(double value) { return static_cast<int>(std::floor(value + 0.5)); }

// Levels `contrast` and 255 − `contrast` are stretched to 0 and 255: with contrast 50 the span is
// 155, and v = 128 gives (78·255 + 77)/155 = 128. With contrast limited to ±100, the span is at
// least 55, so it is never zero.
int contrastLevel(int v, int contrast) {
  if (v < 0) return 0;
  if (v > 255) return 255;
  const int span = 255 - 2 * contrast;
  return std::clamp(((v - contrast) * 255 + span / 2) / span, 0, 255);
}

void applyTable(const ToneTable& table, std::uint8_t& byte) { byte = table[byte]; }

}  // namespace

// Below 1.0 the curve bends down, above it up.
int toneCurveStrength(int gamma) {
  // Gamma 10 gives 0; below it each step counts 10, so 5 gives -50; above it 90 steps cover 100,
  // so 55 gives 50. Anything further out is pinned to ±100.
  const int m = gamma <= 10 ? (gamma - 10) * 10 : (gamma - 10) * 100 / 90;
  return std::clamp(m, -100, 100);
}

void buildToneTable(std::uint8_t* table, int brightIn, int contrastIn, int gammaIn, int highlightIn,
                    int shadowIn) {
  // The int16 cast keeps the low 16 bits as a signed value, so 65535 counts as -1 before the
  // clamp.
  const int bright = std::clamp<int>(static_cast<std::int16_t>(brightIn), -100, 100);
  const int contrast = std::clamp<int>(static_cast<std::int16_t>(contrastIn), -100, 100);
  const int gamma = static_cast<std::int16_t>(gammaIn);
  int highlight = std::clamp<int>(static_cast<std::int16_t>(highlightIn), 1, 255);
  const int shadow = std::clamp<int>(static_cast<std::int16_t>(shadowIn), 0, 254);
  const double exponent = exponentFor(toneCurveStrength(gamma));
  // Highlight is kept above shadow so that the division in the loop never divides by zero.
  if (shadow >= highlight) highlight = shadow + 1;

  for (int i = 0; i < 256; ++i) {
    // p runs from 0 at i = 0 to 1 at i = 255, bent by the exponent; bright is added after
    // rounding.
    const double p = std::pow(i * 0.00392156862745098, exponent);
    const int v = bright + roundHalfUp(255.0 * p);
    const int level = std::clamp(contrastLevel(v, contrast), shadow, highlight);
    // The shadow..highlight window is stretched onto 0..255: shadow 20, highlight 220 and level
    // 120 give 100·255/200 = 127.
    table[i] = static_cast<std::uint8_t>((level - shadow) * 255 / (highlight - shadow));
  }
}

ToneTable buildToneTable(const ChannelTone& tone) {
  ToneTable table;
  buildToneTable(table.data(), tone.bright, tone.contrast, tone.gamma, tone.highlight, tone.shadow);
  return table;
}

bool isNeutral(const ChannelTone& tone) {
  return tone.bright == 0 && tone.contrast == 0 && tone.gamma == 10 && tone.highlight == 255 && tone.shadow == 0;
}

ToneTables buildToneTables(const PageSettings& settings) {
  ToneTables tables;
  tables[0] = buildToneTable(settings.tone[0]);
  for (int channel = 1; channel < 4; ++channel)
    tables[channel] = settings.channel == 0 ? tables[0] : buildToneTable(settings.tone[channel]);
  return tables;
}

namespace {

// With channel 0 only slot 0 counts; otherwise any non-neutral colour slot puts the tables in
// force, and slot 0 is ignored.
bool colourTablesInForce(const PageSettings& s) {
  if (s.channel == 0) return !isNeutral(s.tone[0]);
  return !(isNeutral(s.tone[1]) && isNeutral(s.tone[2]) && isNeutral(s.tone[3]));
}

void mapBytes(const ToneTable& table, std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) applyTable(table, bytes[i]);
}

void invertBytes(std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(255 - bytes[i]);
}

ToneTable inverted(const ToneTable& table) {
  ToneTable result;
  for (int i = 0; i < 256; ++i) result[i] = static_cast<std::uint8_t>(255 - table[i]);
  return result;
}

// Blue, green and red of each pixel through the tables of blue, green and red; the
// bytes behind the pixels through `padding`.
void mapColourLines(const ToneTables& tables, const ToneTable* padding, std::uint8_t* lines, int count, int stride,
                    int width) {
  // Pixels are bounded by stride/3, so a width larger than the line cannot run past it, and a
  // negative width maps nothing.
  const int pixels = std::clamp(width, 0, stride / 3);
  for (int line = 0; line < count; ++line) {
    std::uint8_t* pixel = lines + static_cast<std::size_t>(line) * stride;
    for (int x = 0; x < pixels; ++x, pixel += 3) {
      // Bytes are in blue, green, red order, so the first byte takes table 3.
      applyTable(tables[3], pixel[0]);
      applyTable(tables[2], pixel[1]);
      applyTable(tables[1], pixel[2]);
    }
    // The bytes after the last pixel are touched only when a padding table is given, which is only
    // in the inverting case.
    if (padding) mapBytes(*padding, pixel, static_cast<std::size_t>(stride - 3 * pixels));
  }
}

ToneTable identityTable() {
  ToneTable table;
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(i);
  return table;
}

}  // namespace

// The inversion is folded into the tables, so that every byte is touched once.
void applyTonesAndInversion(const PageSettings& settings, const ToneTables& tables, std::uint8_t* lines,
                            int count, int stride, int width) {
  // Nothing is done for an empty buffer.
  if (count <= 0 || stride <= 0) return;
  const std::size_t bytes = static_cast<std::size_t>(count) * stride;
  const bool invert = settings.inversion != 0;
  if (settings.scanMode == kGray && !isNeutral(settings.tone[0])) {
    mapBytes(invert ? inverted(tables[0]) : tables[0], lines, bytes);
  } else if (settings.scanMode == kTrueColour && colourTablesInForce(settings)) {
    // Without inversion the padding bytes stay as delivered.
    if (!invert) return mapColourLines(tables, nullptr, lines, count, stride, width);
    const ToneTables invertedTables = {inverted(tables[0]), inverted(tables[1]), inverted(tables[2]),
                                       inverted(tables[3])};
    // The inverted identity maps each byte b to 255 − b, so the padding is inverted just as the
    // plain path inverts every byte.
    const ToneTable invertPadding = inverted(identityTable());
    mapColourLines(invertedTables, &invertPadding, lines, count, stride, width);
  } else if (invert) {
    invertBytes(lines, bytes);
  }
}

}  // namespace q480x::driver
