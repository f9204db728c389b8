/*
 * Stands in for the ppdev device files, answering each call from the scanner that
 * sim::processScanner() returns. A test sets devices, openErrors and ioctlErrors first, then hands
 * the object to portio code. open gives out descriptors that ioctl and read look up in a private
 * map of per-device state: claim, exclusivity, mode and the kernel's copy of the control register.
 * Register ioctls and ECP reads reach the scanner at the device's port base. Successful calls
 * append to calls, which requests() and the counters read back afterwards.
 */
#pragma once

// The kernel's ppdev devices as the ppdev bus sees them, with the virtual scanner of
// this process on /dev/parport0: claims (with failures on cue), the register ioctls
// with the kernel's own masking of the control register, and ECP reads that drain
// the scanner's FIFO. Every call is logged so tests can see what reached the kernel.

#include <linux/ioctl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "portio/ppdev.h"
#include "sim/virtual_scanner.h"

namespace testing_ppdev {

// A budget of polls that find no byte, spent across one whole read call and never reset by a byte
// that arrives.
inline constexpr int kEcpReadPolls = 2000;

class SimPpdev final : public portio::PpdevSystem {
 public:
  struct Call {
    int fd;
    unsigned long request;  // 0 for open/close/read
    // Written after the call, so a register read logs the byte it answered.
    int value;              // the byte or int passed or answered
  };

  // Devices that exist and the port base each stands for.
  std::map<std::string, std::uint16_t> devices{{"/dev/parport0", 0x378}};
  // An entry here fails every open of that path, even one listed in devices, and the error is
  // returned negated.
  std::map<std::string, int> openErrors;           // path -> errno
  // Checked after the descriptor is found but before any state changes; a failed ioctl is not
  // logged.
  std::map<unsigned long, int> ioctlErrors;        // request -> errno, for every fd
  std::vector<Call> calls;

  int open(const std::string& path) override {
    if (const auto e = openErrors.find(path); e != openErrors.end()) return -e->second;
    const auto device = devices.find(path);
    if (device == devices.end()) return -ENOENT;
    // Descriptors start at 10 and are never reused, so a stale one after close gets -EBADF.
    const int fd = nextFd_++;
    open_[fd] = Device{device->second};
    calls.push_back({fd, 0, 0});
    return fd;
  }

  // Not logged; an unknown descriptor is ignored.
  void close(int fd) override { open_.erase(fd); }

  int ioctl(int fd, unsigned long request, void* argument) override {
    const auto it = open_.find(fd);
    if (it == open_.end()) return -EBADF;
    Device& device = it->second;
    if (const auto e = ioctlErrors.find(request); e != ioctlErrors.end()) return -e->second;
    auto* byte = static_cast<unsigned char*>(argument);
    auto* number = static_cast<int*>(argument);
    switch (request) {
      // PPEXCL, PPCLAIM and PPGETMODES work on an unclaimed device; PPCLAIM twice is not refused.
      case PPEXCL:
        device.exclusive = true;
        break;
      case PPCLAIM:
        device.claimed = true;
        break;
      case PPRELEASE:
        if (!device.claimed) return -EINVAL;
        device.claimed = false;
        break;
      case PPGETMODES:
        *static_cast<unsigned int*>(argument) = modes();
        break;
      case PPSETMODE:
        if (!device.claimed) return -EINVAL;
        device.mode = *number;
        // Only on ECP hardware does a mode change also reach the scanner, with one of two bytes
        // chosen by whether the new mode is ECP.
        if (hardware() == sim::PortHardware::Ecp)
          scanner().write(device.base + 0x402, device.mode == IEEE1284_MODE_ECP ? 0x74 : 0x35);
        break;
      default:
        if (!device.claimed) return -EINVAL;  // the kernel's "claim the port first"
        // Requests that registerIoctl does not know still succeed here and are logged with value
        // 0.
        registerIoctl(device, request, byte, number);
        break;
    }
    calls.push_back({fd, request, logged(request, byte, number)});
    return 0;
  }

  long read(int fd, void* buffer, std::size_t size) override {
    const auto it = open_.find(fd);
    if (it == open_.end()) return -EBADF;
    Device& device = it->second;
    if (!device.claimed || device.mode != IEEE1284_MODE_ECP) return -EINVAL;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::size_t got = 0;
    // A set bit 0x01 at base+0x402 costs a poll and takes nothing, while a clear bit takes one
    // byte from base+0x400; the result can be short, or 0.
    for (int poll = 0; got < size && poll < kEcpReadPolls;) {
      if (scanner().read(device.base + 0x402) & 0x01) {
        ++poll;
        continue;
      }
      bytes[got++] = scanner().read(device.base + 0x400);
    }
    calls.push_back({fd, 0, static_cast<int>(got)});
    return static_cast<long>(got);
  }

  // A device that refuses to open is there unless it is refused as missing.
  bool exists(const std::string& path) override {
    const auto e = openErrors.find(path);
    // With openErrors {"/dev/parport1": EACCES} that path exists; with ENOENT it exists only if
    // devices lists it.
    return devices.contains(path) || (e != openErrors.end() && e->second != ENOENT);
  }

  int openDevices() const { return static_cast<int>(open_.size()); }
  int claimedDevices() const {
    int claimed = 0;
    for (const auto& [fd, device] : open_) claimed += device.claimed ? 1 : 0;
    return claimed;
  }
  // True also when nothing is open.
  bool allExclusive() const {
    for (const auto& [fd, device] : open_)
      if (!device.exclusive) return false;
    return true;
  }
  // Drops the open and read entries, whose request is 0.
  std::vector<unsigned long> requests() const {
    std::vector<unsigned long> out;
    for (const Call& call : calls)
      if (call.request) out.push_back(call.request);
    return out;
  }

 private:
  struct Device {
    std::uint16_t base = 0;
    bool exclusive = false;
    bool claimed = false;
    int mode = IEEE1284_MODE_COMPAT;
    std::uint8_t control = 0x04;  // the kernel's copy of the control register
  };

  static sim::VirtualScanner& scanner() { return sim::processScanner(); }
  static sim::PortHardware hardware() { return scanner().config().hardware; }

  // NibbleOnly gives PCSPP alone, Ecp adds TRISTATE and ECP, and any other hardware adds TRISTATE
  // only.
  static unsigned int modes() {
    unsigned int modes = PARPORT_MODE_PCSPP;
    if (hardware() != sim::PortHardware::NibbleOnly) modes |= PARPORT_MODE_TRISTATE;
    if (hardware() == sim::PortHardware::Ecp) modes |= PARPORT_MODE_ECP;
    return modes;
  }

  static void registerIoctl(Device& device, unsigned long request, unsigned char* byte, int* number) {
    constexpr std::uint8_t kLines = 0x0F;
    switch (request) {
      case PPRDATA:
        *byte = scanner().read(device.base);
        break;
      case PPWDATA:
        scanner().write(device.base, *byte);
        break;
      case PPRSTATUS:
        *byte = scanner().read(device.base + 1);
        break;
      case PPRCONTROL:
        *byte = device.control & kLines;
        break;
      case PPWCONTROL:
        // Only the low four bits come from the caller: from 0x04, writing 0xFF gives 0x0F, a later
        // PPDATADIR(1) gives 0x2F, and PPRCONTROL then reads 0x0F.
        device.control = static_cast<std::uint8_t>((device.control & ~kLines) | (*byte & kLines));
        scanner().write(device.base + 2, device.control);
        break;
      case PPDATADIR:
        // The direction bit lives only in the kernel copy; PPRCONTROL masks it out.
        device.control = static_cast<std::uint8_t>(*number ? device.control | 0x20 : device.control & ~0x20);
        scanner().write(device.base + 2, device.control);
        break;
      default:
        break;
    }
  }

  static int logged(unsigned long request, const unsigned char* byte, const int* number) {
    switch (request) {
      case PPRDATA:
      case PPWDATA:
      case PPRSTATUS:
      case PPRCONTROL:
      case PPWCONTROL:
        return *byte;
      case PPDATADIR:
      case PPSETMODE:
        return *number;
      default:
        return 0;
    }
  }

  std::map<int, Device> open_;
  int nextFd_ = 10;
};

}  // namespace testing_ppdev
