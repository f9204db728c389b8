#include "portio/bus_choice.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "platform/paths.h"
#include "platform/profile.h"

namespace portio {

namespace {

constexpr std::array<std::string_view, 3> kPpdevDevices = {"/dev/parport0", "/dev/parport1", "/dev/parport2"};

bool kernelShowsParallelPorts() {
  std::error_code error;
  return std::ranges::any_of(kPpdevDevices, [&](std::string_view device) { return std::filesystem::exists(device, error); });
}

}  // namespace

BusChoice chooseBus() {
  const std::string variable(kBusVariable);
  if (const char* value = std::getenv(variable.c_str()); value && *value)
    return {value, variable, true};
  const std::filesystem::path file = platform::systemDirectory() / kBusConfigFile;
  if (std::optional<std::string> configured = platform::Profile(file).readString(kBusConfigSection, kBusConfigKey);
      configured && !configured->empty())
    return {*configured, file.string(), false};
  if (kernelShowsParallelPorts()) return {"ppdev", "the default where the kernel shows parallel ports", false};
  return {"sim", "the default on a machine without parallel ports", false};
}

}  // namespace portio
