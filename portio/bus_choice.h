#pragma once

// Which bus the port I/O service runs on is decided here and nowhere else, first
// match wins:
//  1. Q480X_PORT_SERVICE in the environment (tests, scripts, a one-off run);
//  2. the front end's choice, handed to the module through IO_ChoosePortService
//     (the SANE backend's q480x.conf);
//  3. the key "Service" of section [Port] in q480x.ini in the system directory
//     (what the user of an installed driver sets);
//  4. the default: "ppdev" where the kernel shows parallel ports (the printer ports'
//     /dev/parportN), else "sim".
// Names: "sim" (the virtual scanner), "ppdev" (real ports through the kernel),
// "direct" (iopl/inb/outb, root on x86).

#include <string>
#include <string_view>

namespace portio {

inline constexpr std::string_view kBusVariable = "Q480X_PORT_SERVICE";
inline constexpr std::string_view kBusConfigFile = "q480x.ini";
inline constexpr std::string_view kBusConfigSection = "Port";
inline constexpr std::string_view kBusConfigKey = "Service";

struct BusChoice {
  std::string name;
  std::string origin;  // where the choice was made, for messages
  bool fromEnvironment = false;
  bool fromFrontEnd = false;
};

// `frontEndChoice` empty: the front end chose nothing.
BusChoice chooseBus(std::string_view frontEndChoice = {});

}  // namespace portio
