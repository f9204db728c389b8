/*
 * Models the virtual scanner's sensor. The constructor computes, once per colour and sensor pixel,
 * a fixed factor from the white reference, the lamp's falloff across the bed and a per-pixel gain
 * spread. raw() scales a sheet level by that factor and the exposure. A 256-entry response table,
 * one byte per colour in each entry, gives the driver-side mapping, and responseLevel() answers
 * its nearest inverse, built on first use. The halftone functions give a threshold per cell by
 * pattern number.
 */
#include "sim/optics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sim {

namespace {

// The colour response table as drivers apply it: entry v holds red, green, blue.
constexpr std::array<std::uint32_t, 256> kResponse = {
    0x000000, 0x00010b, 0x000416, 0x000719, 0x000b1e, 0x000e21, 0x001126, 0x001427,
    0x001429, 0x00162a, 0x00172c, 0x00192d, 0x001a2f, 0x011c30, 0x011d32, 0x011d33,
    0x011f35, 0x012036, 0x012238, 0x012339, 0x01253b, 0x01273c, 0x01283d, 0x012a3f,
    0x012b40, 0x012d42, 0x032e43, 0x033045, 0x033146, 0x043347, 0x043449, 0x06354a,
    0x06374c, 0x07384d, 0x073a4f, 0x093b50, 0x0a3d53, 0x0a3e53, 0x0c4054, 0x0d4155,
    0x0d4357, 0x0f4458, 0x114658, 0x114859, 0x124a5b, 0x144b5c, 0x144d5d, 0x154e5d,
    0x17505f, 0x175360, 0x185261, 0x1a5463, 0x1a5563, 0x1b5764, 0x1d5865, 0x1e5966,
    0x205968, 0x215b68, 0x235c69, 0x245d6a, 0x265f6b, 0x27606d, 0x29606d, 0x2a616e,
    0x2c636f, 0x2c6470, 0x2d6572, 0x2f6773, 0x306773, 0x306874, 0x316975, 0x336b76,
    0x346c78, 0x346d79, 0x366d7a, 0x376f7a, 0x39707b, 0x39717c, 0x3a737e, 0x3c747f,
    0x3d7580, 0x3d7581, 0x3e7682, 0x407882, 0x417783, 0x437985, 0x447a86, 0x467a87,
    0x477b88, 0x487c89, 0x4a7c8a, 0x4b7d8a, 0x4d7f8b, 0x4e7f8c, 0x50808e, 0x51818f,
    0x528190, 0x548291, 0x558392, 0x578392, 0x588593, 0x598694, 0x5b8695, 0x5c8796,
    0x5e8897, 0x5f8898, 0x608999, 0x608a99, 0x628a9a, 0x638b9b, 0x648d9c, 0x668c9d,
    0x678e9f, 0x678fa0, 0x688fa1, 0x6a90a0, 0x6b91a1, 0x6d91a2, 0x6e92a3, 0x6e93a5,
    0x6f94a6, 0x7194a7, 0x7295a8, 0x7396a7, 0x7598a8, 0x7499a9, 0x7699aa, 0x779aab,
    0x789bac, 0x7a9cac, 0x7b9dad, 0x7c9dae, 0x7c9eaf, 0x7e9fb0, 0x7fa0b1, 0x7fa2b2,
    0x80a1b1, 0x82a2b2, 0x83a4b3, 0x83a5b4, 0x84a6b5, 0x85a6b6, 0x87a7b6, 0x87a8b7,
    0x88a9b8, 0x89aab9, 0x89aab9, 0x8aabba, 0x8cacbb, 0x8dadbb, 0x8daebc, 0x8eaebd,
    0x8fafbe, 0x91b0be, 0x90b1bf, 0x92b2c0, 0x93b2c0, 0x94b3c1, 0x94b4c2, 0x95b5c2,
    0x97b6c3, 0x97b6c4, 0x98b7c4, 0x99b8c5, 0x9ab9c5, 0x9abac6, 0x9bbac7, 0x9dbbc8,
    0x9ebcc9, 0x9ebdc8, 0x9fbec9, 0xa0bdca, 0xa0becb, 0xa1bfcb, 0xa3c1cc, 0xa4c1cd,
    0xa4c1cd, 0xa5c2cd, 0xa6c3ce, 0xa7c4cf, 0xa7c4d0, 0xa8c5d0, 0xaac6d0, 0xabc7d1,
    0xacc8d2, 0xadc7d2, 0xafc8d3, 0xb0c9d4, 0xb1cad5, 0xb2cad4, 0xb3cbd5, 0xb5ccd6,
    0xb6cdd6, 0xb7ced7, 0xb8ced8, 0xb9ced8, 0xbbcfd8, 0xbcd0d9, 0xbdd0d9, 0xbed1d9,
    0xbfd2d9, 0xc0d3da, 0xc2d4da, 0xc3d3da, 0xc4d4db, 0xc5d5db, 0xc8d6db, 0xc9d7dc,
    0xcad7dd, 0xcbd7dc, 0xccd8dd, 0xcdd9dd, 0xced9dd, 0xd0dadd, 0xd1dbde, 0xd2dcde,
    0xd3dcde, 0xd4dcdf, 0xd5dddf, 0xd6dedf, 0xd7dfe0, 0xd9dee0, 0xdadfe0, 0xdbe0e0,
    0xdce1e1, 0xdde2e0, 0xdee1e1, 0xdfe2e1, 0xe0e3e2, 0xe3e4e2, 0xe4e3e2, 0xe5e4e3,
    0xe6e5e2, 0xe7e6e3, 0xe8e7e3, 0xe9e6e3, 0xeae7e3, 0xece8e4, 0xede9e4, 0xeee9e6,
    0xefeae7, 0xf0ece9, 0xf1edea, 0xf2efec, 0xf3f0ee, 0xf4f1ef, 0xf5f2f0, 0xf6f4f2,
    0xf7f5f3, 0xf8f7f5, 0xf9f7f6, 0xfaf9f8, 0xfbfaf9, 0xfcfcfb, 0xfdfdfc, 0xffffff,
};

constexpr std::array<std::uint8_t, 64> kDiagonal8 = {
    114, 94,  140, 128, 185, 158, 55,  254, 121, 105, 147, 133, 214, 170, 77,  28,
    138, 126, 182, 155, 49,  206, 112, 90,  145, 131, 230, 167, 73,  21,  120, 103,
    178, 152, 41,  200, 109, 86,  136, 125, 220, 164, 67,  15,  118, 100, 144, 130,
    35,  195, 108, 82,  134, 123, 174, 149, 61,  0,   116, 97,  142, 129, 191, 161};

constexpr std::array<std::uint8_t, 64> kSpeckle8 = {
    138, 25, 202, 41,  148, 29, 255, 46,  5,   64, 13,  96,  7,   70, 15,  106,
    165, 33, 115, 18,  180, 37, 126, 21,  9,   78, 1,   52,  10,  86, 3,   57,
    148, 29, 255, 46,  138, 25, 202, 41,  7,   70, 15,  106, 5,   64, 13,  96,
    180, 37, 126, 21,  165, 33, 115, 18,  10,  86, 3,   57,  9,   78, 1,   52};

constexpr std::array<std::uint8_t, 16> kDiagonal4 = {136, 213, 0, 64, 81, 155, 227, 10,
                                                     27,  99,  173, 243, 255, 46, 117, 195};

// Red takes the high byte of a response entry, green the middle one, and any other colour the low
// byte.
constexpr int shiftOf(Colour colour) {
  switch (colour) {
    case Colour::Red:
      return 16;
    case Colour::Green:
      return 8;
    default:
      return 0;
  }
}

// A fixed hash of a pixel position, uniform in [-1, 1).
double spread(int x, int colour) {
  std::uint64_t z = static_cast<std::uint64_t>(x) * 3 + static_cast<std::uint64_t>(colour) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

// For each colour and each target output, every input is tried and the one whose response is
// closest is kept. The strict < lets the lowest input win a tie. An output the table never
// produces maps to its nearest neighbour. The search makes 3*256*256 table reads.
std::array<std::array<std::uint8_t, 256>, 3> makeInverseResponse() {
  std::array<std::array<std::uint8_t, 256>, 3> inverse{};
  for (int c = 0; c < 3; ++c) {
    for (int value = 0; value < 256; ++value) {
      int best = 0;
      int bestError = 256;
      for (int input = 0; input < 256; ++input) {
        const int error = std::abs(Optics::responseTable(static_cast<Colour>(c), static_cast<std::uint8_t>(input)) - value);
        if (error < bestError) {
          best = input;
          bestError = error;
        }
      }
      inverse[static_cast<std::size_t>(c)][static_cast<std::size_t>(value)] = static_cast<std::uint8_t>(best);
    }
  }
  return inverse;
}

}  // namespace

// A level of 255 at kReferenceExposure reads as kWhiteAtReference, shaped by lamp and gain, before
// the dark offset is added.
Optics::Optics() {
  for (int c = 0; c < 3; ++c) {
    for (int x = 0; x < kSensorPixels; ++x) {
      factor_[static_cast<std::size_t>(c)][static_cast<std::size_t>(x)] =
          kWhiteAtReference[static_cast<std::size_t>(c)] * lamp(x) * gain(static_cast<Colour>(c), x) / kReferenceExposure;
    }
  }
}

// t runs from -1 at pixel 0 through 0 at the centre to +1 at the last pixel. The lamp is therefore
// 1.0 in the middle and 1 - kLampFalloff at both ends, following a parabola.
double Optics::lamp(int x) const {
  const double t = (x - (kSensorPixels - 1) / 2.0) / ((kSensorPixels - 1) / 2.0);
  return 1.0 - kLampFalloff * t * t;
}

// Stays within 1 ± kGainSpread, and each pixel keeps the same gain on every run.
double Optics::gain(Colour colour, int x) const { return 1.0 + kGainSpread * spread(x, static_cast<int>(colour)); }

// The reading is rounded, offset by kDarkOffset and clamped to 0..255. A black level (0) therefore
// reads as kDarkOffset, and overexposure saturates at 255.
int Optics::raw(Colour colour, int x, std::uint8_t level, int exposure) const {
  const double reading = level / 255.0 * factor_[static_cast<std::size_t>(colour)][static_cast<std::size_t>(x)] * exposure;
  return static_cast<int>(std::clamp(std::lround(reading) + kDarkOffset, 0L, 255L));
}

// Static and table-driven; the cast keeps only the byte selected by shiftOf.
std::uint8_t Optics::responseTable(Colour colour, std::uint8_t input) {
  return static_cast<std::uint8_t>(kResponse[input] >> shiftOf(colour));
}

// The function-local static is built on the first call, and C++ makes that initialisation happen
// once even across threads.
std::uint8_t Optics::responseLevel(Colour colour, std::uint8_t value) {
  static const auto inverse = makeInverseResponse();
  return inverse[static_cast<std::size_t>(colour)][value];
}

// Only pattern 3 uses the 4x4 matrix; every other number reports 8, the plain threshold included.
int halftoneSize(int pattern) { return pattern == 3 ? 4 : 8; }

// Indexes each matrix row by row, wrapping the position so the pattern tiles the image. Any
// pattern other than 1, 2 or 3 uses the single kPlainThreshold for every cell.
std::uint8_t halftoneThreshold(int pattern, int row, int column) {
  switch (pattern) {
    case 1:
      return kDiagonal8[static_cast<std::size_t>(row % 8 * 8 + column % 8)];
    case 2:
      return kSpeckle8[static_cast<std::size_t>(row % 8 * 8 + column % 8)];
    case 3:
      return kDiagonal4[static_cast<std::size_t>(row % 4 * 4 + column % 4)];
    default:
      return kPlainThreshold;
  }
}

}  // namespace sim
