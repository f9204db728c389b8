#pragma once

// Real parallel ports through the kernel's ppdev interface (/dev/parportN): claims
// arbitrated with the kernel's printer driver, register access by ioctl, and the
// kernel's own ECP transfers. Needs no privilege beyond read-write access to the
// device, which Debian gives the group "lp".
//
// Which device serves a port base: the printer port's own (platform/ports.h), LPT1
// 0x378 -> parport0, LPT2 0x278 -> parport1, LPT3 0x3BC -> parport2. The kernel
// numbers its ports in the order it finds them and ppdev hides their hardware bases,
// so its first port is LPT1 wherever its registers lie.
//
// How the registers of a claim map to the kernel (one byte wide each):
//   base + 0  data      read PPRDATA, write PPWDATA
//   base + 1  status    read PPRSTATUS; writes change nothing on the port and are dropped
//   base + 2  control   bits 0-3 PPWCONTROL / PPRCONTROL, bit 5 (direction) PPDATADIR
//   base + 0x400  ECP FIFO   a block read is one read() in the kernel's ECP mode
//   base + 0x402  ECR        the mode field chooses the kernel's mode (PPSETMODE):
//                            001 byte, 011 ECP, 000 compatibility; reads give the mode
//                            last chosen, with "FIFO empty" set except in ECP mode,
//                            where the kernel's read does its own waiting
// A port without ECP hardware shows no ECR (reads 0xFF), like the hardware. Whatever
// cannot be mapped (other registers, wider accesses, the interrupt-enable bit, other
// ECR modes, single FIFO reads or FIFO writes) is refused before the request runs.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <functional>
#include <string>

#include "portio/bus.h"

namespace portio {

// The system calls the ppdev bus makes, behind one small interface so tests can put
// the virtual scanner where the kernel's parallel-port driver would be.
class PpdevSystem {
 public:
  virtual ~PpdevSystem() = default;
  // A file descriptor, or -errno.
  virtual int open(const std::string& path) = 0;
  virtual void close(int fd) = 0;
  // 0, or -errno.
  virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
  // Bytes read, or -errno.
  virtual long read(int fd, void* buffer, std::size_t size) = 0;
  // Whether the device file is there at all.
  virtual bool exists(const std::string& path) = 0;
};

// The kernel's system calls.
std::shared_ptr<PpdevSystem> kernelPpdev();

// The ppdev device for a port base (0x378, 0x278 or 0x3BC); empty for other bases.
std::string ppdevDeviceFor(std::uint16_t base);

// Says why a port could not be had, once per device and reason (the user sees it as
// the driver's message); the default shows it through the platform's message seam.
using PpdevComplaint = std::function<void(const std::string& text)>;

// A bus on ppdev. Devices are opened when a claim asks for their port, so a bus can
// always be had; a port that cannot be opened or claimed is not granted.
std::unique_ptr<Bus> makePpdevBus(std::shared_ptr<PpdevSystem> system, PpdevComplaint complain);

}  // namespace portio
