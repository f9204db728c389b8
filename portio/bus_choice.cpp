/*
 * Picks the bus name by precedence: a non-empty environment variable, then the front end's choice,
 * then a non-empty configured value, then a default that depends on whether any ppdev device file
 * exists. Each answer carries its origin text for messages, along with flags saying whether it
 * came from the environment or the front end.
 */
#include "portio/bus_choice.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/paths.h"
#include "platform/ports.h"
#include "platform/profile.h"

namespace portio {

namespace {

bool kernelShowsParallelPorts() {
  // Passing an error_code makes exists() report failures as absent instead of throwing.
  std::error_code error;
  return std::ranges::any_of(platform::kParallelPorts, [&](const platform::ParallelPort& port) {
    return std::filesystem::exists(platform::ppdevDevice(port), error);
  });
}

}  // namespace

BusChoice chooseBus(std::string_view frontEndChoice) {
  const std::string variable(kBusVariable);
  if (const char* value = std::getenv(variable.c_str()); value && *value)
    return {value, variable, true};
  if (!frontEndChoice.empty()) return {std::string(frontEndChoice), "the front end", false, true};
  const std::filesystem::path file = platform::systemDirectory() / kBusConfigFile;
  if (std::optional<std::string> configured = platform::Profile(file).readString(kBusConfigSection, kBusConfigKey);
      configured && !configured->empty())
    return {*configured, file.string(), false};
  if (kernelShowsParallelPorts()) return {"ppdev", "the default where the kernel shows parallel ports", false};
  return {"sim", "the default on a machine without parallel ports", false};
}

}  // namespace portio
