/*
 * Translates claims, holds and register accesses into ppdev calls on one device file per port,
 * opened on first use and kept open while claims and holds count on the port. refusal screens each
 * access of a request before anything runs, using the open port's ECP capability when known. read,
 * write and readBlock then act on those screened accesses through the same Port record. Its
 * remembered direction and ECR byte supply what reads of those registers answer. A device that
 * cannot be opened or claimed is reported to the user once per device and reason.
 */
#include <linux/ioctl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "platform/ui.h"
#include "portio/parallel_ports.h"
#include "portio/ppdev.h"

namespace portio {

namespace {


// Registers within the two windows of a port.
constexpr std::uint16_t kData = 0;
constexpr std::uint16_t kStatus = 1;
constexpr std::uint16_t kControl = 2;
constexpr std::uint16_t kFifo = kEcpOffset;
constexpr std::uint16_t kEcr = kEcpOffset + 2;
// Only data, status and control are mapped at the base, so addresses are matched against
// three-register windows rather than the direct bus's eight.
constexpr std::uint32_t kWindowSize = 3;

constexpr std::uint8_t kControlLines = 0x0F;  // strobe, auto feed, initialise, select in
constexpr std::uint8_t kControlInterrupt = 0x10;
// Bit 5 is carried to the kernel as the data direction, not as a control line.
constexpr std::uint8_t kControlReverse = 0x20;

// The ECR's mode field (bits 5-7) and the kernel mode each stands for.
constexpr std::uint8_t kEcrModeShift = 5;
// Reported set in every mode but ECP; see ecrReading.
constexpr std::uint8_t kEcrFifoEmpty = 0x01;
// What reads of an unmapped, unopened or absent register give.
constexpr std::uint8_t kNoRegister = 0xFF;
struct EcrMode {
  std::uint8_t field;
  int kernelMode;
};
// ECR mode fields with a kernel equivalent; any other field is refused for ECP-port writes and
// ignored by chooseEcrMode.
constexpr std::array<EcrMode, 3> kEcrModes{{
    {0, IEEE1284_MODE_COMPAT},
    {1, IEEE1284_MODE_BYTE},
    {3, IEEE1284_MODE_ECP},
}};
constexpr std::uint8_t kEcrEcpField = 3;

// Takes bits 5-7 of the value: 0x60 gives field 3, the ECP entry, while 0x40 gives field 2, which
// has no entry, so nullptr comes back.
const EcrMode* ecrModeOf(std::uint32_t value) {
  const auto field = static_cast<std::uint8_t>((value >> kEcrModeShift) & 0x07);
  for (const EcrMode& mode : kEcrModes)
    if (mode.field == field) return &mode;
  return nullptr;
}

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// The port whose registers hold [first, first + count): its base, or nothing.
std::optional<std::uint16_t> portOf(std::uint16_t first, std::uint32_t count) {
  return parallelPortOf(first, count, kWindowSize);
}

std::string errorText(int error) { return std::strerror(error); }

// The default complaint: an error message through the platform's message call.
void showComplaint(const std::string& text) { platform::showMessage(text, "Q480X", platform::MessageIcon::Error); }

class PpdevBus final : public Bus {
 public:
  PpdevBus(std::shared_ptr<PpdevSystem> system, PpdevComplaint complain)
      : system_(std::move(system)), complain_(std::move(complain)) {}

  ~PpdevBus() override {
    for (auto& [base, port] : ports_) closePort(port);
  }

  // A range outside every port's window is refused without opening anything; otherwise the claim
  // counts as one more user of the port.
  bool claim(std::uint16_t first, std::uint32_t count) override {
    const auto base = portOf(first, count);
    return base && take(*base) == Hold::Held;
  }

  // Ranges outside every window are ignored here as in claim, so takes and give-backs stay paired.
  void release(std::uint16_t first, std::uint32_t count) override {
    if (const auto base = portOf(first, count)) giveBack(*base);
  }

  // Holds and claims share one counter, so a hold keeps the device open across the claims and
  // releases of single exchanges.
  Hold hold(std::uint16_t base) override { return take(base); }
  void letGo(std::uint16_t base) override { giveBack(base); }

  // Asked of every access of every request: the text is made only for a refusal.
  std::string refusal(std::uint16_t address, unsigned width, AccessKind access, std::uint32_t value) const override {
    const bool write = access == AccessKind::Write;
    // The width serves as the count: a 2-byte access at base + 2 runs past the three-register
    // window, so it is answered as no register.
    const auto base = portOf(address, width);
    if (!base) return "port " + hex(address) + " is no parallel-port register";
    const auto refused = [&](const std::string& why) {
      return std::string(write ? "writing " : "reading ") + hex(address) + why;
    };
    // Appended: GCC 12 at -O3 warns a false overlap (-Wrestrict) in " " + std::to_string(...).
    if (width != 1) return refused(std::string(" ").append(std::to_string(width)).append(" bytes wide"));
    // A port not yet opened gives null here; then ECR writes pass, and FIFO accesses are judged as
    // if the port had ECP.
    const Port* port = openPort(*base);
    switch (address - *base) {
      case kData:
      case kStatus:
        return {};
      case kControl:
        if (write && (value & kControlInterrupt)) return refused(" with the interrupt-enable bit set");
        return {};
      case kFifo:
        // On a port without ECP the FIFO address reads 0xFF and writes are dropped, so nothing
        // needs refusing.
        if (port && !port->ecp) return {};
        if (access == AccessKind::Block) return {};
        if (write) return refused(" (the ECP FIFO is only read, in the kernel's ECP mode)");
        return refused(" (the ECP FIFO is read only as a whole block, in the kernel's ECP mode)");
      case kEcr:
        // Only an ECP port needs a mappable mode, since write drops ECR writes on other ports.
        if (write && port && port->ecp && !ecrModeOf(value)) return refused(": ECR mode " + hex(value >> kEcrModeShift));
        return {};
      default:
        return refused(": a register the kernel does not offer");
    }
  }

  // Width is ignored because refusal admits only single-byte accesses.
  std::uint32_t read(std::uint16_t address, unsigned) override {
    Port* port = portAt(address);
    if (!port) return kNoRegister;
    switch (address - port->base) {
      case kData:
        return ioctlByte(*port, PPRDATA);
      case kStatus:
        return ioctlByte(*port, PPRSTATUS);
      case kControl:
        return static_cast<std::uint8_t>((ioctlByte(*port, PPRCONTROL) & kControlLines) |
                                         (port->reverse ? kControlReverse : 0));
      case kEcr:
        return port->ecp ? ecrReading(*port) : kNoRegister;
      default:
        return kNoRegister;
    }
  }

  void write(std::uint16_t address, unsigned, std::uint32_t value) override {
    Port* port = portAt(address);
    // Writes to a port that is not open are dropped.
    if (!port) return;
    auto byte = static_cast<unsigned char>(value);
    switch (address - port->base) {
      case kData:
        system_->ioctl(port->fd, PPWDATA, &byte);
        break;
      case kControl:
        writeControl(*port, byte);
        break;
      case kEcr:
        // ECR writes on a port without ECP change nothing.
        if (port->ecp) chooseEcrMode(*port, byte);
        break;
      default:  // the status register: a write changes nothing on the port
        break;
    }
  }

  std::uint32_t readBlock(std::uint16_t address, unsigned width, std::uint8_t* data, std::uint32_t readings) override {
    Port* port = portAt(address);
    // Anything but the FIFO of an open ECP port falls back to single reads through read.
    if (!port || address != port->base + kFifo || !port->ecp) return Bus::readBlock(address, width, data, readings);
    // The kernel moves the FIFO's bytes in its ECP mode; a short read means the
    // scanner stopped sending.
    std::uint32_t got = 0;
    // The count is taken as bytes, which matches the one-byte width refusal admits for blocks.
    while (got < readings) {
      const long n = system_->read(port->fd, data + got, readings - got);
      // Zero or an error ends the block, and the caller sees the short count.
      if (n <= 0) break;
      got += static_cast<std::uint32_t>(n);
    }
    return got;
  }

 private:
  // One port's device state: its fd while open, claims counting claims and holds together, the ECP
  // capability, and the direction and ECR that reads answer from memory.
  struct Port {
    std::uint16_t base = 0;
    int fd = -1;
    int claims = 0;
    bool ecp = false;      // the kernel offers ECP on this port
    bool reverse = false;  // the data lines turned around (PPDATADIR)
    // The ECR byte that reads give until a mode is chosen.
    std::uint8_t ecr = 0x35;
  };

  // One more user of the port: the first opens the device and claims the port from
  // the kernel exclusively, so no printer job can start on it meanwhile.
  Hold take(std::uint16_t base) {
    // Bases outside the known ports are missing and add no entry to ports_.
    if (!portOf(base, kWindowSize)) return Hold::Missing;
    Port& port = ports_[base];
    // Only the first user opens. A failed open leaves claims at zero, so the next take tries
    // again.
    if (port.claims == 0) {
      const Hold opened = openAndClaim(base, port);
      if (opened != Hold::Held) return opened;
    }
    ++port.claims;
    return Hold::Held;
  }

  void giveBack(std::uint16_t base) {
    const auto it = ports_.find(base);
    if (it == ports_.end() || it->second.claims == 0) return;
    if (--it->second.claims == 0) closePort(it->second);
  }

  Hold openAndClaim(std::uint16_t base, Port& port) {
    // Reset first, so a reopened port starts forward, with the default ECR and no stale fd.
    port = Port{};
    port.base = base;
    const std::string device = ppdevDeviceFor(base);
    if (device.empty()) return Hold::Missing;
    const int fd = system_->open(device);
    if (fd < 0) {
      // open reports -errno; it is negated back for the complaint.
      complainOnce(device, -fd);
      return Hold::Missing;
    }
    // PPEXCL must come before PPCLAIM to make the claim exclusive; if either fails, the fd is
    // closed and the port reported busy.
    int result = system_->ioctl(fd, PPEXCL, nullptr);
    if (result == 0) result = system_->ioctl(fd, PPCLAIM, nullptr);
    if (result != 0) {
      complainOnce(device, -result);
      system_->close(fd);
      return Hold::Busy;
    }
    port.fd = fd;
    unsigned int modes = 0;
    // ECP counts as absent when the modes cannot be read.
    port.ecp = system_->ioctl(fd, PPGETMODES, &modes) == 0 && (modes & PARPORT_MODE_ECP) != 0;
    return Hold::Held;
  }

  void closePort(Port& port) {
    if (port.fd < 0) return;
    // The data lines are turned forward before the release, so the port is not handed back
    // reversed.
    if (port.reverse) setDirection(port, false);
    system_->ioctl(port.fd, PPRELEASE, nullptr);
    system_->close(port.fd);
    port.fd = -1;
    // Claims are reset so that the next take opens the device again.
    port.claims = 0;
  }

  // Busy ports answer "not granted" on their own; the reasons a user can mend are said.
  void complainOnce(const std::string& device, int error) {
    std::string text;
    switch (error) {
      case ENOENT:
        // A missing device is said only when no port device exists at all.
        if (anyPortDevice()) return;
        text = "No parallel port device: " + device +
               " does not exist, nor does the device of any other printer port. Ports are reached "
               "through the kernel's ppdev driver: load it (sudo modprobe ppdev) on a machine with a "
               "parallel port.";
        break;
      case EACCES:
      case EPERM:
        text = "No access to " + device + " (" + errorText(error) +
               "). Scanning on a parallel port needs read and write access to it: add your user to the "
               "group \"lp\" (sudo adduser $USER lp) and log in again.";
        break;
      case ENXIO:
        text = "The scanner cannot have " + device +
               " to itself: another driver, usually the printer driver \"lp\", is bound to the port. "
               "Unload it (sudo modprobe -r lp) or keep it off this port.";
        break;
      default:
        // Other errors go unsaid; the port is simply not granted.
        return;
    }
    // A machine without port devices is said once, whichever port asked first.
    const std::string said = error == ENOENT ? std::string("no port device") : device + '\n' + std::to_string(error);
    // insert answers false for a key already present, so each key is said once; with a null
    // complain_ the key is still recorded.
    if (complained_.insert(said).second && complain_) complain_(text);
  }

  bool anyPortDevice() const {
    for (const platform::ParallelPort& port : platform::kParallelPorts)
      if (system_->exists(platform::ppdevDevice(port).string())) return true;
    return false;
  }

  const Port* openPort(std::uint16_t base) const {
    const auto it = ports_.find(base);
    // Only ports with an open fd count, so refusal sees an unopened port as null.
    return it != ports_.end() && it->second.fd >= 0 ? &it->second : nullptr;
  }

  Port* portAt(std::uint16_t address) {
    // The address is checked as one byte, matching the single-byte widths refusal admits.
    const auto base = portOf(address, 1);
    if (!base) return nullptr;
    const auto it = ports_.find(*base);
    return it != ports_.end() && it->second.fd >= 0 ? &it->second : nullptr;
  }

  std::uint8_t ioctlByte(Port& port, unsigned long request) {
    // If the ioctl fails, the byte keeps 0xFF and reads like an absent register.
    unsigned char value = kNoRegister;
    system_->ioctl(port.fd, request, &value);
    return value;
  }

  // The kernel sets the direction and the lines apart. The lines change while the
  // port drives forward, where the scanner reads them as strobe only: a line meant for
  // reverse (host busy) never shows a moment early or late.
  void writeControl(Port& port, std::uint8_t value) {
    const bool reverse = (value & kControlReverse) != 0;
    if (!reverse && port.reverse) setDirection(port, false);
    unsigned char lines = value & kControlLines;
    system_->ioctl(port.fd, PPWCONTROL, &lines);
    if (reverse && !port.reverse) setDirection(port, true);
  }

  void setDirection(Port& port, bool reverse) {
    int direction = reverse ? 1 : 0;
    system_->ioctl(port.fd, PPDATADIR, &direction);
    // Remembered because read and closePort answer the direction from it.
    port.reverse = reverse;
  }

  void chooseEcrMode(Port& port, std::uint8_t value) {
    const EcrMode* mode = ecrModeOf(value);
    // Unmapped modes change nothing, not even the remembered ECR.
    if (!mode) return;
    int kernelMode = mode->kernelMode;
    system_->ioctl(port.fd, PPSETMODE, &kernelMode);
    port.ecr = value;
  }

  std::uint8_t ecrReading(const Port& port) const {
    // Read from the remembered byte, with FIFO-empty clear in ECP mode and set elsewhere: a
    // remembered 0x60 reads 0x60, and 0x20 reads 0x21.
    const bool ecpMode = ((port.ecr >> kEcrModeShift) & 0x07) == kEcrEcpField;
    return static_cast<std::uint8_t>((port.ecr & ~kEcrFifoEmpty) | (ecpMode ? 0 : kEcrFifoEmpty));
  }

  std::shared_ptr<PpdevSystem> system_;
  PpdevComplaint complain_;
  // Keyed by port base; entries stay after close, with fd -1.
  std::map<std::uint16_t, Port> ports_;
  std::set<std::string> complained_;
};

}  // namespace

// Empty for bases that are no printer port, which take treats as missing.
std::string ppdevDeviceFor(std::uint16_t base) {
  const platform::ParallelPort* port = platform::parallelPortAt(base);
  return port ? platform::ppdevDevice(*port).string() : std::string();
}

std::unique_ptr<Bus> makePpdevBus(std::shared_ptr<PpdevSystem> system, PpdevComplaint complain) {
  return std::make_unique<PpdevBus>(std::move(system), std::move(complain));
}

// The real bus: kernel system calls, with complaints shown as platform messages.
std::unique_ptr<Bus> makePpdevBus() { return makePpdevBus(kernelPpdev(), showComplaint); }

}  // namespace portio
