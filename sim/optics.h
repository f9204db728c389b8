#pragma once

// How the virtual scanner's sensor turns a sheet into raw readings. Kept simple and
// fixed so that a driver can be calibrated against it:
//
//   raw = clip(round(level / 255 x white(colour) x lamp(x) x gain(x, colour)
//                    x exposure(colour) / kReferenceExposure) + kDarkOffset, 0, 255)
//
//   level     colour lines: the sheet's value of that colour passed through the
//             sensor's colour response (responseLevel, the inverse of the response
//             table drivers apply after shading); gray lines: the sheet's luminance
//             (0.299 R + 0.587 G + 0.114 B), read with the green sensor and exposure.
//   white     reading of white paper in the middle of the sensor at the reference
//             exposure: red 200, green 170, blue 190, so a first look at a white sheet
//             finds green too dark and blue close enough, and calibration lengthens
//             green's exposure (to 6460 with the defaults) until the colours agree.
//   lamp(x)   1 - 0.18 t^2 with t from -1 at the first sensor pixel to 1 at the last:
//             the lamp is 18 % dimmer at the ends than in the middle.
//   gain      per sensor pixel and colour, a fixed pseudo-random factor within
//             1 +/- 0.03 (sensor non-uniformity).
//   exposure  the times last sent; readings grow in proportion to them.
//
// White paper thus reads between about 165 and 208 at the default exposure (5900),
// never above 245, and a white reference of each pixel divides the lamp and gain out.
// At 150 dpi two sensor pixels across and two lines down are averaged (binning).
//
// One-bit lines are made inside the scanner from the luminance scaled by the green
// exposure over the reference exposure (the scanner applies its own factory shading
// there), thresholded at 128 (halftone 0) or against the halftone matrix of the
// pattern chosen, with 1 for white.

#include <array>
#include <cstdint>

namespace sim {

enum class Colour : int { Red = 0, Green = 1, Blue = 2 };

inline constexpr int kSensorPixels = 2552;          // at 300 dpi
inline constexpr int kReferenceExposure = 5900;
inline constexpr std::array<double, 3> kWhiteAtReference = {200.0, 170.0, 190.0};  // red, green, blue
inline constexpr double kLampFalloff = 0.18;
inline constexpr double kGainSpread = 0.03;
inline constexpr int kDarkOffset = 2;
inline constexpr int kPlainThreshold = 128;

class Optics {
 public:
  Optics();

  // Raw reading of sensor pixel x (0..kSensorPixels - 1) of one colour for a level
  // already passed through the colour response (or a luminance on the green sensor).
  int raw(Colour colour, int x, std::uint8_t level, int exposure) const;

  double lamp(int x) const;
  double gain(Colour colour, int x) const;

  // The level the sensor's colour response gives a sheet value: the input of the
  // response table that maps closest to `value`.
  static std::uint8_t responseLevel(Colour colour, std::uint8_t value);
  // The response table drivers apply: the output for `input`.
  static std::uint8_t responseTable(Colour colour, std::uint8_t input);

 private:
  std::array<std::array<double, kSensorPixels>, 3> factor_{};  // white x lamp x gain / reference exposure
};

// The scanner's built-in halftone threshold matrices (patterns 1..3: 8 x 8 diagonal,
// 8 x 8 speckle, 4 x 4 diagonal); a pixel is white when its value exceeds the entry.
int halftoneSize(int pattern);
std::uint8_t halftoneThreshold(int pattern, int row, int column);

}  // namespace sim
