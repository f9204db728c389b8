#pragma once

// The backend's configuration file q480x.conf, found the way SANE front ends look
// for theirs: the directories of SANE_CONFIG_DIR, else SANE's own directory.

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace sane_q480x {

struct BackendConfig {
  bool virtualScanner = true;
  std::vector<std::uint16_t> ports;  // port bases offered; empty: every port
};

// Lines are "virtual-scanner on|off" and "port lpt1|lpt2|lpt3"; '#' starts a
// comment. A line not understood is reported through `complain` and skipped.
BackendConfig parseConfig(std::istream& in, void (*complain)(const std::string& line));

// The first q480x.conf in the directories of `saneConfigDir` (colon-separated; an
// empty entry or a trailing ':' stands for the default directories), else in the
// default directories. None when there is no such file.
std::optional<std::filesystem::path> findConfigFile(const char* saneConfigDir);

// The device name of a port base ("lpt1" for 0x378), empty for any other base.
std::string portName(std::uint16_t base);

}  // namespace sane_q480x
