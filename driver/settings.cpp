#include "driver/settings.h"

#include <cstring>

namespace q480x::driver {

namespace {

struct Letter {
  static constexpr std::int16_t top = 0, left = 0, bottom = 1100, right = 850;
};

void replaceOutside(std::int16_t& value, int low, int high, std::int16_t replacement) {
  if (value < low || value > high) value = replacement;
}

}  // namespace

PageSettings copySettings(const void* record) {
  PageSettings settings;
  std::memcpy(&settings, record, sizeof settings);
  return settings;
}

void correctSettings(PageSettings& s) {
  replaceOutside(s.scanMode, kGray, kTrueColour, kBlackWhite);
  // Below the module's smallest resolution the scaling steps would divide by zero.
  replaceOutside(s.resolution, kMinResolution, kMaxResolution, 100);
  for (ChannelTone& tone : s.tone) {
    replaceOutside(tone.bright, -100, 100, 0);
    replaceOutside(tone.contrast, -100, 100, 0);
    replaceOutside(tone.gamma, 1, 99, 10);
  }
  replaceOutside(s.halftone, 0, 3, 1);
  replaceOutside(s.top, 0, 1380, Letter::top);
  replaceOutside(s.left, 0, 850, Letter::left);
  replaceOutside(s.bottom, 0, 1400, Letter::bottom);
  replaceOutside(s.right, 0, 850, Letter::right);
  // An empty or inverted area has no lines to deliver; the whole Letter page does.
  if (s.right <= s.left || s.bottom <= s.top) {
    s.top = Letter::top;
    s.left = Letter::left;
    s.bottom = Letter::bottom;
    s.right = Letter::right;
  }
}

}  // namespace q480x::driver
