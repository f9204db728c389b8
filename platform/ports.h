#pragma once

// The PC's three parallel ports as every part of the system names them, and
// exclusive claims of the printer ports "LPT1".."LPT3".
//
// One rule joins the names: the printer port LPTn is the kernel's port n-1, reached
// through its ppdev device /dev/parport<n-1> (and the printer driver's /dev/lp<n-1>
// on the same port), and addressed by the scanner protocol at the port's usual base.
// ppdev hides the hardware's own base, so the kernel's first port is LPT1 wherever
// its registers lie.
//
// A claim is an advisory flock on /dev/lpN (or /dev/parportN) when it exists, else on
// a lock file in $XDG_RUNTIME_DIR/pelvane, or the system directory, or
// /run/lock/pelvane: the first that takes one. When none does the claim is refused,
// never skipped.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/export.h"

namespace platform {

struct ParallelPort {
  std::string_view name;     // "LPT1"
  std::uint16_t base;        // the data register; status and control follow
  std::string_view ppdev;    // the kernel's ppdev device in the device folder
  std::string_view printer;  // the printer driver's device on the same port
};

inline constexpr std::array<ParallelPort, 3> kParallelPorts{{
    {"LPT1", 0x378, "parport0", "lp0"},
    {"LPT2", 0x278, "parport1", "lp1"},
    {"LPT3", 0x3BC, "parport2", "lp2"},
}};

// The ECP registers (FIFO, extended control) lie this far above a port's base.
inline constexpr std::uint16_t kEcpOffset = 0x400;

// The port named "LPTn" (in any case), or null.
PLATFORM_API const ParallelPort* parallelPortNamed(std::string_view name);
// The port at `base`, or null.
PLATFORM_API const ParallelPort* parallelPortAt(std::uint16_t base);

// Where the kernel's devices are: /dev, or $PELVANE_DEVICE_DIR where a test puts
// stand-ins.
PLATFORM_API std::filesystem::path deviceFolder();
PLATFORM_API std::filesystem::path ppdevDevice(const ParallelPort& port);
PLATFORM_API std::filesystem::path printerDevice(const ParallelPort& port);

enum class PortClaim { Held, Missing, AccessDenied };

class PLATFORM_API PrinterPortLock {
 public:
  PrinterPortLock() = default;
  ~PrinterPortLock();
  PrinterPortLock(PrinterPortLock&& other) noexcept;
  PrinterPortLock& operator=(PrinterPortLock&& other) noexcept;
  PrinterPortLock(const PrinterPortLock&) = delete;
  PrinterPortLock& operator=(const PrinterPortLock&) = delete;

  // Claims "LPT1", "LPT2" or "LPT3" without waiting.
  PortClaim claim(std::string_view portName);
  bool held() const { return fd_ >= 0; }
  void release();

 private:
  int fd_ = -1;
};

}  // namespace platform
