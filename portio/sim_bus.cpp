#include "portio/bus.h"
#include "sim/virtual_scanner.h"

namespace portio {

namespace {

// Asks the process's scanner each time, so that a scanner replaced by a test is the
// one on the bus.
class SimBus final : public Bus {
 public:
  bool claim(std::uint16_t base, std::uint32_t count) override {
    return sim::processScanner().claimable(base, count);
  }
  void release(std::uint16_t, std::uint32_t) override {}

  std::uint32_t read(std::uint16_t port, unsigned width) override {
    sim::VirtualScanner& scanner = sim::processScanner();
    std::uint32_t value = 0;
    for (unsigned i = 0; i < width; ++i) value |= std::uint32_t{scanner.read(static_cast<std::uint16_t>(port + i))} << (8 * i);
    return value;
  }

  // A block of the ECP FIFO comes from the scanner in one piece, as from the chip
  // a real bus reads it with; the bytes are the virtual scanner's work.
  std::uint32_t readBlock(std::uint16_t port, unsigned width, std::uint8_t* data, std::uint32_t readings) override {
    sim::VirtualScanner& scanner = sim::processScanner();
    const std::size_t bytes = std::size_t{readings} * width;
    for (std::size_t i = 0; i < bytes; ++i) data[i] = scanner.read(static_cast<std::uint16_t>(port + i % width));
    return readings;
  }

  void write(std::uint16_t port, unsigned width, std::uint32_t value) override {
    sim::VirtualScanner& scanner = sim::processScanner();
    for (unsigned i = 0; i < width; ++i) {
      scanner.write(static_cast<std::uint16_t>(port + i), static_cast<std::uint8_t>(value >> (8 * i)));
    }
  }
};

}  // namespace

std::unique_ptr<Bus> makeSimBus() {
  sim::processScanner();
  return std::make_unique<SimBus>();
}

}  // namespace portio
