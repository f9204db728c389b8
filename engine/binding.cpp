/*
 * Finds the scanner driver module: reads the numbered driver keys of the profile, loads each named
 * module from the plugin directory and keeps the first whose probe reports a scanner. A module
 * found under a later key is written to Driver00, so that the next search tries it first. When no
 * listed module passes the probe, the Driver00 module or the fallback name is loaded without a
 * probe. The entries of the loaded module are then resolved by name into a DriverTable.
 */
#include "engine/binding.h"

#include <cstdio>

#include "platform/paths.h"

namespace pelvane {

namespace {

template <typename Function>
Function entry(const platform::Module& module, const char* name) {
  // A name the module does not export yields a null pointer, which the callers test.
  return reinterpret_cast<Function>(module.symbol(name));
}

bool findsScanner(const platform::Module& module) {
  // IO_HasScanner is preferred; IO_HardwareCheck is tried only when it is absent.
  if (const auto hasScanner = entry<decltype(&::IO_HasScanner)>(module, "IO_HasScanner")) {
    return hasScanner() != 0;
  }
  if (const auto hardwareCheck = entry<decltype(&::IO_HardwareCheck)>(module, "IO_HardwareCheck")) {
    // The probe's texts are discarded; only its return value counts.
    HardwareCheckScratch s;
    return hardwareCheck(s.modelName, s.interfaceName, s.accessoryName, s.versionMajor, s.versionMinor,
                         &s.portBase, &s.value7, &s.value8) != 0;
  }
  return false;
}

std::string driverKey(int number) {
  char key[24];
  // Two digits at least: 0 gives "Driver00", 7 gives "Driver07".
  std::snprintf(key, sizeof key, "Driver%02d", number);
  return key;
}

std::string withoutTrailingSpace(std::string value) {
  const auto end = value.find_last_not_of(" \t\r\n\v\f");
  // A value of nothing but white space becomes empty.
  value.erase(end == std::string::npos ? 0 : end + 1);
  return value;
}

// The search proper: every listed module in key order, each probed, the first
// candidate not twice in a row.
platform::Module searchDriverList(platform::Profile& profile, const platform::ProfileSnapshot& list) {
  const std::optional<std::string> first = readDriverKey(list, 0);
  int number = 0;
  for (std::optional<std::string> current = first; current;) {
    if (platform::Module module = TryLoadDriver(*current)) {
      // Driver00 is rewritten only when the module came from a later key.
      if (number != 0) profile.writeString(kDriversSection, driverKey(0), *current);
      return module;
    }
    current = readDriverKey(list, ++number);
    // A key that names the same module as Driver00 is skipped once; the search ends at the first
    // missing key.
    if (current == first) current = readDriverKey(list, ++number);
  }
  return {};
}

}  // namespace

std::optional<std::string> readDriverKey(const platform::ProfileSnapshot& profile, int number) {
  // A missing key reads as kNoDriver and so gives nullopt.
  std::string value = withoutTrailingSpace(profile.readString(kDriversSection, driverKey(number), kNoDriver));
  if (value == kNoDriver) return std::nullopt;
  return value;
}

platform::Module TryLoadDriver(std::string_view name) {
  platform::Module module = platform::Module::load(name, platform::pluginDirectory());
  if (module && findsScanner(module)) return module;
  return {};
}

platform::Module LoadDriver(platform::Profile& profile) {
  const platform::ProfileSnapshot list = profile.snapshot();
  if (platform::Module found = searchDriverList(profile, list)) return found;
  // No listed module finds a scanner: load the last one that worked anyway, so the
  // host can start and the scanner errors surface through the later calls.
  const std::optional<std::string> last = readDriverKey(list, 0);
  // With no usable Driver00, the fallback name is loaded instead.
  return platform::Module::load(last ? std::string_view(*last) : kFallbackDriver, platform::pluginDirectory());
}

DriverTable BindDriverEntries(const platform::Module& module) {
  DriverTable table;
  table.bind([&](const char* name) { return module.symbol(name); });
  return table;
}

}  // namespace pelvane
