#include <cerrno>
#include <cstring>

#include "portio/bus.h"
#include "portio/parallel_ports.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define PORTIO_HAS_DIRECT 1
#endif

namespace portio {

namespace {

constexpr std::uint32_t kWindowSize = 8;

// A claim must lie within one parallel port's registers: nothing else on the machine
// is reachable through this service.
bool insideParallelPort(std::uint16_t base, std::uint32_t count) {
  return parallelPortOf(base, count, kWindowSize).has_value();
}

#ifdef PORTIO_HAS_DIRECT

class DirectBus final : public Bus {
 public:
  bool claim(std::uint16_t base, std::uint32_t count) override { return count > 0 && insideParallelPort(base, count); }
  void release(std::uint16_t, std::uint32_t) override {}

  std::uint32_t read(std::uint16_t port, unsigned width) override {
    switch (width) {
      case 2:
        return inw(port);
      case 4:
        return inl(port);
      default:
        return inb(port);
    }
  }

  void write(std::uint16_t port, unsigned width, std::uint32_t value) override {
    switch (width) {
      case 2:
        outw(static_cast<unsigned short>(value), port);
        break;
      case 4:
        outl(value, port);
        break;
      default:
        outb(static_cast<unsigned char>(value), port);
        break;
    }
  }
};

#endif

}  // namespace

std::unique_ptr<Bus> makeDirectBus(std::string& error) {
#ifdef PORTIO_HAS_DIRECT
  // The ECP registers lie above 0x3FF, beyond what ioperm grants: the whole I/O
  // privilege level is needed.
  if (iopl(3) != 0) {
    error = std::string("direct port access needs root (iopl: ") + std::strerror(errno) + ")";
    return nullptr;
  }
  return std::make_unique<DirectBus>();
#else
  (void)insideParallelPort;
  error = "direct port access exists only on x86";
  return nullptr;
#endif
}

}  // namespace portio
