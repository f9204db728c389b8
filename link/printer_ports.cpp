#include "link/printer_ports.h"

#include <array>
#include <string_view>

#include "platform/ports.h"

namespace q480x {

namespace {

constexpr std::array<std::string_view, 3> kPrinterPorts = {"LPT1", "LPT2", "LPT3"};

std::array<platform::PrinterPortLock, kPrinterPorts.size()>& printerPortLocks() {
  static std::array<platform::PrinterPortLock, kPrinterPorts.size()> locks;
  return locks;
}

}  // namespace

bool ClaimPrinterPorts() {
  auto& locks = printerPortLocks();
  for (std::size_t port = 0; port < kPrinterPorts.size(); ++port) {
    if (locks[port].held()) continue;
    if (locks[port].claim(kPrinterPorts[port]) == platform::PortClaim::AccessDenied) {
      ReleasePrinterPorts();
      return false;
    }
  }
  return true;
}

void ReleasePrinterPorts() {
  for (platform::PrinterPortLock& lock : printerPortLocks()) lock.release();
}

bool PrinterPortsHeld() {
  for (const platform::PrinterPortLock& lock : printerPortLocks()) {
    if (lock.held()) return true;
  }
  return false;
}

}  // namespace q480x
