#include "link/printer_ports.h"

#include <array>
#include <string_view>

#include "link/port_device.h"
#include "link/scanner_protocol.h"
#include "platform/ports.h"

namespace q480x {

namespace {

constexpr std::array<std::string_view, 3> kPrinterPorts = {"LPT1", "LPT2", "LPT3"};

struct PrinterPort {
  platform::PrinterPortLock lock;
  bool serviceHolds = false;  // the port service holds it for the job too
};

std::array<PrinterPort, kPrinterPorts.size()>& printerPorts() {
  static std::array<PrinterPort, kPrinterPorts.size()> ports;
  return ports;
}

// Another program holding the port, by the platform's lock or through the service.
bool claimPort(PrinterPort& port, std::size_t index) {
  if (!port.lock.held() && port.lock.claim(kPrinterPorts[index]) == platform::PortClaim::AccessDenied) return false;
  if (!port.serviceHolds) {
    const PortHold hold = HoldPrinterPort(kPortBases[index]);
    if (hold == PortHold::Busy) return false;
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
    if (ports[index].serviceHolds) LetGoPrinterPort(kPortBases[index]);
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
