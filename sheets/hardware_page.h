#pragma once

// The rules of the hardware pages: a hardware check through the driver and the
// texts it gives the page's fields, with the machine's free paging space.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "sheets/page_support.h"
#include "engine/scanner.h"

namespace pelvane {

namespace hardware_id {
inline constexpr int kCheck = 1029;
inline constexpr int kModel = 1030;
inline constexpr int kFirmware = 1031;
inline constexpr int kInterface = 1032;
inline constexpr int kPort = 1033;
inline constexpr int kStatus = 1034;
inline constexpr int kIrq = 1035;
inline constexpr int kAccessory = 1036;
inline constexpr int kFreeMemory = 1037;
inline constexpr int kDma = 1038;
inline constexpr int kExplanation = 1039;
}  // namespace hardware_id

// What a hardware check shows; the fields a page lacks stay unused.
struct HardwareTexts {
  std::string model;
  std::string firmware;
  std::string interfaceName;
  std::string port;
  std::string dma;
  std::string accessory;
  std::string irq;
  std::string freeMemory;
  std::string status;
  std::string explanation;
};

// The paging space the machine has free: available memory and free swap, in bytes.
std::uint64_t availablePagingBytes();

// Runs IO_HardwareCheck (with the wait cursor) and makes the page's texts; the
// free paging space is given in bytes.
HardwareTexts runHardwareCheck(const DriverTable& driver, std::uint64_t freePagingBytes);

std::span<const HelpEntry> hardwareHelpTable(PageStyle style);

}  // namespace pelvane
