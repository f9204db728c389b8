#pragma once

// Exclusive claims of the printer ports "LPT1".."LPT3": an advisory flock on
// /dev/lpN (or /dev/parportN) when it exists, else on a lock file in
// $XDG_RUNTIME_DIR/pelvane, or the system directory, or /run/lock/pelvane: the
// first that takes one. When none does the claim is refused, never skipped.

#include <string_view>

#include "platform/export.h"

namespace platform {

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
