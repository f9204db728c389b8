/*
 * Reads the backend's settings file and finds where it lives. parseConfig cuts each line at '#',
 * trims it and hands the rest to parseLine, which accepts a virtual-scanner switch or a port word
 * matched against the lower-cased names in platform::kParallelPorts. findConfigFile walks a
 * colon-separated directory list and returns the first regular file named q480x.conf. portName
 * turns a port base back into the same lower-case word a "port" line uses.
 */
#include "sane/config.h"

#include <array>
#include <cctype>
#include <sstream>
#include <string_view>
#include <system_error>

#include "platform/ports.h"

namespace sane_q480x {

namespace {

constexpr const char* kConfigFileName = "q480x.conf";

// The configured directory, then SANE's own (for an install whose prefix was chosen
// at install time). SANE's own search also tries the current directory; a backend
// that saned loads takes its settings from the system's directories only.
constexpr std::array<const char*, 2> kDefaultDirectories{SANE_Q480X_CONFIG_DIR, "/etc/sane.d"};

// Strips only spaces, tabs and carriage returns, so "  port lpt1\r" becomes "port lpt1"; a line of
// nothing but these gives an empty string.
std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// The printer port's name in lower case: the device name and the word of a "port" line.
std::string deviceName(const platform::ParallelPort& port) {
  std::string name(port.name);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Linear search over the known ports; the comparison is case-sensitive against lower-cased names,
// so "port LPT1" matches nothing and is reported.
std::optional<std::uint16_t> portBase(std::string_view name) {
  for (const platform::ParallelPort& port : platform::kParallelPorts)
    if (deviceName(port) == name) return port.base;
  return std::nullopt;
}

// A line must be exactly two words: a missing value stays empty and matches neither key. Repeating
// a port line appends its base again.
bool parseLine(const std::string& line, BackendConfig& config) {
  std::istringstream words(line);
  std::string key, value, extra;
  words >> key >> value;
  // Any third word rejects the whole line rather than ignoring the surplus.
  if (words >> extra) return false;
  if (key == "virtual-scanner" && (value == "on" || value == "off")) {
    config.virtualScanner = value == "on";
    return true;
  }
  if (key == "port") {
    if (const auto base = portBase(value)) {
      config.ports.push_back(*base);
      return true;
    }
  }
  return false;
}

// The error_code overload makes a missing file or an unreadable directory yield false instead of
// throwing.
std::optional<std::filesystem::path> configIn(const std::filesystem::path& directory) {
  std::error_code error;
  const std::filesystem::path file = directory / kConfigFileName;
  if (std::filesystem::is_regular_file(file, error)) return file;
  return std::nullopt;
}

std::optional<std::filesystem::path> configInDefaults() {
  for (const char* directory : kDefaultDirectories)
    if (auto file = configIn(directory)) return file;
  return std::nullopt;
}

}  // namespace

BackendConfig parseConfig(std::istream& in, void (*complain)(const std::string& line)) {
  BackendConfig config;
  std::string line;
  while (std::getline(in, line)) {
    // Everything from the first '#' is dropped before trimming, so "port lpt2 # spare" parses as
    // "port lpt2" and a whole-line comment is skipped as empty.
    const std::string content = trimmed(std::string_view(line).substr(0, line.find('#')));
    if (content.empty()) continue;
    if (!parseLine(content, config)) complain(content);
  }
  return config;
}

std::optional<std::filesystem::path> findConfigFile(const char* saneConfigDir) {
  // A null or empty variable means the default directories alone.
  if (!saneConfigDir || !*saneConfigDir) return configInDefaults();
  std::string_view list = saneConfigDir;
  while (true) {
    const auto colon = list.find(':');
    const std::string_view entry = list.substr(0, colon);
    // An empty entry comes from a leading, doubled or trailing colon: "/a::/b" tries /a, the
    // defaults, then /b, and "/a:" tries /a then the defaults before the last colon ends the walk.
    if (entry.empty()) {
      if (auto file = configInDefaults()) return file;
    } else if (auto file = configIn(std::string(entry))) {
      return file;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    list.remove_prefix(colon + 1);
  }
}

// parallelPortAt gives null for a base it does not know, which yields the empty string.
std::string portName(std::uint16_t base) {
  const platform::ParallelPort* port = platform::parallelPortAt(base);
  return port ? deviceName(*port) : std::string();
}

}  // namespace sane_q480x
