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

  // Holds the port at `base` for a whole scan job, beyond the claims of single
  // exchanges, where the bus arbitrates ports with other programs (ppdev); the
  // virtual scanner and direct ports have nothing to hold.
  enum class Hold { Held, Busy, Missing };
  virtual Hold hold(std::uint16_t base);
  virtual void letGo(std::uint16_t base);

  // Width is 1, 2 or 4 bytes; wider accesses cover consecutive ports, low byte first.
  virtual std::uint32_t read(std::uint16_t port, unsigned width) = 0;
  virtual void write(std::uint16_t port, unsigned width, std::uint32_t value) = 0;

  // Fills `data` with `readings` readings of one port, `width` bytes each, low byte
  // first; answers how many it got (fewer only when the port stopped delivering).
  virtual std::uint32_t readBlock(std::uint16_t port, unsigned width, std::uint8_t* data, std::uint32_t readings);

  // How a request touches a port: single reads (also each reading of a polled block),
  // writes, or a whole block through readBlock.
  enum class AccessKind { Read, Write, Block };
  // Why this bus cannot carry an access (empty when it can); asked of every access of a
  // request before any of it runs.
  virtual std::string refusal(std::uint16_t port, unsigned width, AccessKind access, std::uint32_t value) const;
};

// The virtual scanner of this process (sim::processScanner()), which comes up with
// its bus: a port it holds for another program is held before the driver first
// claims the ports.
std::unique_ptr<Bus> makeSimBus();

// Real ports through iopl/inb/outb: x86 and root only. Null with `error` set when this
// process may not touch ports. Claims are granted only for the parallel-port register
// windows (0x378, 0x278, 0x3BC and their ECP registers 0x400 above).
std::unique_ptr<Bus> makeDirectBus(std::string& error);

// Real ports through the kernel's ppdev devices (portio/ppdev.h), the user told through
// the platform's messages why a port could not be had.
std::unique_ptr<Bus> makePpdevBus();

// The bus chooseBus() names (portio/bus_choice.h) without a front end's choice; null
// with `error` set when it cannot be had.
std::unique_ptr<Bus> makeChosenBus(std::string& error);

}  // namespace portio
