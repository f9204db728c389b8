#include "driver/tone.h"

#include <algorithm>
#include <cmath>

namespace q480x::driver {

namespace {

// Curve strength from gamma × 10: below 1.0 the curve bends down, above it up.
int curveStrength(int gamma) {
  const int m = gamma <= 10 ? (gamma - 10) * 10 : (gamma - 10) * 100 / 90;
  return std::clamp(m, -100, 100);
}

double exponentFor(int strength) {
  const double k = strength >= 0 ? 0.0699 : 0.0099;
  return 1.0 / (k * strength + 1.0);
}

int roundHalfUp(double value) { return static_cast<int>(std::floor(value + 0.5)); }

int contrastLevel(int v, int contrast) {
  if (v < 0) return 0;
  if (v > 255) return 255;
  const int span = 255 - 2 * contrast;
  return std::clamp(((v - contrast) * 255 + span / 2) / span, 0, 255);
}

void applyTable(const ToneTable& table, std::uint8_t& byte) { byte = table[byte]; }

}  // namespace

void buildToneTable(std::uint8_t* table, int brightIn, int contrastIn, int gammaIn, int highlightIn,
                    int shadowIn) {
  const int bright = std::clamp<int>(static_cast<std::int16_t>(brightIn), -100, 100);
  const int contrast = std::clamp<int>(static_cast<std::int16_t>(contrastIn), -100, 100);
  const int gamma = static_cast<std::int16_t>(gammaIn);
  int highlight = std::clamp<int>(static_cast<std::int16_t>(highlightIn), 1, 255);
  const int shadow = std::clamp<int>(static_cast<std::int16_t>(shadowIn), 0, 254);
  const double exponent = exponentFor(curveStrength(gamma));
  if (shadow >= highlight) highlight = shadow + 1;

  for (int i = 0; i < 256; ++i) {
    const double p = std::pow(i * 0.00392156862745098, exponent);
    const int v = bright + roundHalfUp(255.0 * p);
    const int level = std::clamp(contrastLevel(v, contrast), shadow, highlight);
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

bool colourTablesInForce(const PageSettings& s) {
  if (s.channel == 0) return !isNeutral(s.tone[0]);
  return !(isNeutral(s.tone[1]) && isNeutral(s.tone[2]) && isNeutral(s.tone[3]));
}

void mapGrayLines(const ToneTable& table, std::uint8_t* lines, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) applyTable(table, lines[i]);
}

// Blue, green and red of each pixel through the tables of blue, green and red.
void mapColourLines(const ToneTables& tables, std::uint8_t* lines, int count, int stride, int width) {
  const int pixels = std::min(width, stride / 3);
  for (int line = 0; line < count; ++line) {
    std::uint8_t* pixel = lines + static_cast<std::size_t>(line) * stride;
    for (int x = 0; x < pixels; ++x, pixel += 3) {
      applyTable(tables[3], pixel[0]);
      applyTable(tables[2], pixel[1]);
      applyTable(tables[1], pixel[2]);
    }
  }
}

void invertBytes(std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(255 - bytes[i]);
}

}  // namespace

void applyTonesAndInversion(const PageSettings& settings, const ToneTables& tables, std::uint8_t* lines,
                            int count, int stride, int width) {
  if (count <= 0 || stride <= 0) return;
  const std::size_t bytes = static_cast<std::size_t>(count) * stride;
  if (settings.scanMode == kGray && !isNeutral(settings.tone[0])) mapGrayLines(tables[0], lines, bytes);
  if (settings.scanMode == kTrueColour && colourTablesInForce(settings))
    mapColourLines(tables, lines, count, stride, width);
  if (settings.inversion != 0) invertBytes(lines, bytes);
}

}  // namespace q480x::driver
