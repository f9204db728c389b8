#pragma once

// The PC's parallel ports as the buses on real hardware see them: the register
// windows at each port's base (platform/ports.h) and at its ECP registers.

#include <cstdint>
#include <optional>

#include "platform/ports.h"

namespace portio {

using platform::kEcpOffset;

// The base of the port whose registers hold [first, first + count), in the window of
// `windowSize` registers at the base or at its ECP registers; nothing otherwise.
constexpr std::optional<std::uint16_t> parallelPortOf(std::uint16_t first, std::uint32_t count,
                                                      std::uint32_t windowSize) {
  for (const platform::ParallelPort& port : platform::kParallelPorts) {
    for (std::uint32_t window : {std::uint32_t{port.base}, std::uint32_t{port.base} + kEcpOffset}) {
      if (first >= window && std::uint32_t{first} + count <= window + windowSize) return port.base;
    }
  }
  return std::nullopt;
}

}  // namespace portio
