#pragma once

// Finding, probing and binding the model driver module named in the host's profile.

#include <optional>
#include <string>
#include <string_view>

#include "engine/scanner.h"
#include "platform/module.h"
#include "platform/profile.h"

namespace pelvane {

inline constexpr std::string_view kDriversSection = "Drivers";
inline constexpr std::string_view kNoDriver = "NODRIVER";       // what a missing key reads as
inline constexpr std::string_view kFallbackDriver = "halmo.dll";  // loaded when the list names none

// Room for the out-parameters of IO_HardwareCheck when a module is probed: more
// than the contract asks for each.
struct HardwareCheckScratch {
  char modelName[52]{};
  char interfaceName[16]{};
  char accessoryName[100]{};
  char versionMajor[12]{};
  char versionMinor[12]{};
  short portBase = 0;
  short value7 = 0;
  short value8 = 0;
};
static_assert(sizeof HardwareCheckScratch::modelName >= Q480X_MODEL_NAME_SIZE &&
              sizeof HardwareCheckScratch::interfaceName >= Q480X_INTERFACE_NAME_SIZE &&
              sizeof HardwareCheckScratch::accessoryName >= Q480X_ACCESSORY_NAME_SIZE &&
              sizeof HardwareCheckScratch::versionMajor >= Q480X_VERSION_TEXT_SIZE);

// The value of "Driver%02d" with trailing white space removed; none when the key is
// missing or holds "NODRIVER".
std::optional<std::string> readDriverKey(const platform::ProfileSnapshot& profile, int number);

// Loads the module and keeps it only when it finds a scanner: IO_HasScanner when it is
// exported, else IO_HardwareCheck; a module with neither is released.
platform::Module TryLoadDriver(std::string_view name);

// Searches the driver list from "Driver00" on and remembers in "Driver00" a module
// found under a later key; when none finds a scanner, loads "Driver00" (or halmo.dll)
// without a probe. The result is empty only when nothing could be loaded at all.
platform::Module LoadDriver(platform::Profile& profile);

// The 26 entries by name, null where the module does not export one.
DriverTable BindDriverEntries(const platform::Module& module);

}  // namespace pelvane
