#pragma once

// The PC's parallel ports as the buses on real hardware know them: the three usual
// bases, and the ECP registers (FIFO, ECR) this far above each.

#include <array>
#include <cstdint>
#include <optional>

namespace portio {

inline constexpr std::array<std::uint16_t, 3> kParallelBases = {0x378, 0x278, 0x3BC};
inline constexpr std::uint16_t kEcpOffset = 0x400;

// The base of the port whose registers hold [first, first + count), in the window of
// `windowSize` registers at the base or at its ECP registers; nothing otherwise.
constexpr std::optional<std::uint16_t> parallelPortOf(std::uint16_t first, std::uint32_t count,
                                                      std::uint32_t windowSize) {
  for (std::uint16_t base : kParallelBases) {
    for (std::uint32_t window : {std::uint32_t{base}, std::uint32_t{base} + kEcpOffset}) {
      if (first >= window && std::uint32_t{first} + count <= window + windowSize) return base;
    }
  }
  return std::nullopt;
}

}  // namespace portio
