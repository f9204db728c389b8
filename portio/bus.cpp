#include "portio/bus.h"

namespace portio {

std::uint32_t Bus::readBlock(std::uint16_t port, unsigned width, std::uint8_t* data, std::uint32_t readings) {
  for (std::uint32_t reading = 0; reading < readings; ++reading) {
    const std::uint32_t value = read(port, width);
    for (unsigned i = 0; i < width; ++i) data[std::size_t{reading} * width + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  return readings;
}

Bus::Hold Bus::hold(std::uint16_t) { return Hold::Held; }
void Bus::letGo(std::uint16_t) {}

std::string Bus::refusal(std::uint16_t, unsigned, AccessKind, std::uint32_t) const { return {}; }

}  // namespace portio
