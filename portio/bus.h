#pragma once

// Where the service's register operations land: absolute port addresses.

#include <cstdint>
#include <memory>
#include <string>

namespace portio {

class Bus {
 public:
  virtual ~Bus() = default;

  // Whether ports [base, base + count) may be used now; a claim the bus refuses is
  // answered "not granted".
  virtual bool claim(std::uint16_t base, std::uint32_t count) = 0;
  virtual void release(std::uint16_t base, std::uint32_t count) = 0;

  // Width is 1, 2 or 4 bytes; wider accesses cover consecutive ports, low byte first.
  virtual std::uint32_t read(std::uint16_t port, unsigned width) = 0;
  virtual void write(std::uint16_t port, unsigned width, std::uint32_t value) = 0;
};

// The virtual scanner of this process (sim::processScanner()).
std::unique_ptr<Bus> makeSimBus();

// Real ports through iopl/inb/outb: x86 and root only. Null with `error` set when this
// process may not touch ports. Claims are granted only for the parallel-port register
// windows (0x378, 0x278, 0x3BC and their ECP registers 0x400 above).
std::unique_ptr<Bus> makeDirectBus(std::string& error);

// The bus named by Q480X_PORT_SERVICE ("sim" when unset, or "direct"); null with
// `error` set when it cannot be had.
std::unique_ptr<Bus> makeBusFromEnvironment(std::string& error);

}  // namespace portio
