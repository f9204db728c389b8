/*
 * Default behaviours a bus inherits unless it overrides them: block reads made of single reads,
 * holds that always succeed, letting go that does nothing, and no refusals.
 */
#include "portio/bus.h"
#include "portio/request.h"

namespace portio {

std::uint32_t Bus::readBlock(std::uint16_t port, unsigned width, std::uint8_t* data, std::uint32_t readings) {
  const std::span<std::uint8_t> bytes(data, std::size_t{readings} * width);
  for (std::uint32_t reading = 0; reading < readings; ++reading)
    storeReading(bytes, std::size_t{reading} * width, read(port, width), width);
  // Single reads cannot fall short, so every reading is reported.
  return readings;
}

Bus::Hold Bus::hold(std::uint16_t) { return Hold::Held; }
void Bus::letGo(std::uint16_t) {}

std::string Bus::refusal(std::uint16_t, unsigned, AccessKind, std::uint32_t) const { return {}; }

}  // namespace portio
