/*
 * Keeps one static record per platform printer port, noting whether the platform lock holds it and
 * whether the port service does. ClaimPrinterPorts first brings the service up, then claims the
 * ports in order, and lets go of every port on the first refusal. ReleasePrinterPorts and
 * PrinterPortsHeld work on the same records.
 */
#include "link/printer_ports.h"

#include <array>

#include "link/port_device.h"
#include "platform/ports.h"

namespace q480x {

namespace {

using platform::kParallelPorts;

struct PrinterPort {
  platform::PrinterPortLock lock;
  bool serviceHolds = false;  // the port service holds it for the job too
};

std::array<PrinterPort, kParallelPorts.size()>& printerPorts() {
  static std::array<PrinterPort, kParallelPorts.size()> ports;
  return ports;
}

// Another program holding the port, by the platform's lock or through the service.
bool claimPort(PrinterPort& port, std::size_t index) {
  // A port whose lock is already held is not claimed again. Only AccessDenied refuses; every other
  // claim answer lets the port pass.
  if (!port.lock.held() && port.lock.claim(kParallelPorts[index].name) == platform::PortClaim::AccessDenied) return false;
  if (!port.serviceHolds) {
    const PortHold hold = HoldPrinterPort(kParallelPorts[index].base);
    if (hold == PortHold::Busy) return false;
    // Missing leaves serviceHolds false, so release will not ask the service to let go of that
    // port.
    port.serviceHolds = hold == PortHold::Held;
  }
  return true;
}

}  // namespace

bool ClaimPrinterPorts() {
  preparePortService();
  auto& ports = printerPorts();
  for (std::size_t index = 0; index < ports.size(); ++index) {
    if (!claimPort(ports[index], index)) {
      ReleasePrinterPorts();
      return false;
    }
  }
  return true;
}

void ReleasePrinterPorts() {
  auto& ports = printerPorts();
  for (std::size_t index = 0; index < ports.size(); ++index) {
    ports[index].lock.release();
    // Only ports the service actually held are let go through it.
    if (ports[index].serviceHolds) LetGoPrinterPort(kParallelPorts[index].base);
    ports[index].serviceHolds = false;
  }
}

bool PrinterPortsHeld() {
  for (const PrinterPort& port : printerPorts()) {
    if (port.lock.held() || port.serviceHolds) return true;
  }
  return false;
}

}  // namespace q480x
