/*
 * Builds the virtual scanner's Config from environment variables. Each variable that is set and
 * non-empty overrides one field. A value that does not parse is reported on stderr and leaves that
 * field at its default. Numbers are taken in decimal or with a 0x prefix in hexadecimal, each with
 * its own upper bound. A fault is either a plain name or a name followed by a row number.
 */
#include "sim/config.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace sim {

namespace {

// Not in a set-user-ID or set-group-ID process: the caller's environment would
// have it read a sheet the caller may not read.
const char* environment(const char* name) {
  // An empty value counts as unset, just like a missing one.
  const char* value = secure_getenv(name);
  return value && *value ? value : nullptr;
}

// One line per rejected value, naming the variable, its text and the accepted forms.
void complain(const char* name, const char* value, const char* expected) {
  std::fprintf(stderr, "q480x virtual scanner: %s=%s not understood (%s); default kept\n", name, value, expected);
}

// A number in decimal or, with 0x, hexadecimal.
bool parseNumber(std::string_view text, long max, long& out) {
  int radix = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  }
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, radix);
  // The whole text must be consumed, so "12abc" is refused. Negative numbers parse but are
  // rejected here.
  if (error != std::errc{} || end != text.data() + text.size() || value < 0 || value > max) return false;
  out = value;
  return true;
}

}  // namespace

// Names are matched exactly and case-sensitively. The plain faults reset the row to 0. The row
// forms take a number up to 1,000,000 after the colon, so "cable:0x10" gives CablePulled at row
// 16, while "jam:" alone fails. On failure, neither output is written.
bool parseFault(const std::string& text, Fault& fault, int& row) {
  struct Named {
    std::string_view name;
    Fault fault;
  };
  constexpr Named kPlain[] = {{"none", Fault::None},
                              {"noscanner", Fault::NoScanner},
                              {"busy", Fault::PortBusy},
                              {"nopaper", Fault::NoPaper},
                              {"noready", Fault::ReadyNeverComes}};
  for (const Named& n : kPlain) {
    if (text == n.name) {
      fault = n.fault;
      row = 0;
      return true;
    }
  }
  constexpr Named kAtRow[] = {{"jam:", Fault::Jam}, {"cable:", Fault::CablePulled}};
  for (const Named& n : kAtRow) {
    long value = 0;
    if (text.starts_with(n.name) && parseNumber(std::string_view(text).substr(n.name.size()), 1'000'000, value)) {
      fault = n.fault;
      row = static_cast<int>(value);
      return true;
    }
  }
  return false;
}

// The variables are independent, so their order does not matter. The sheet path is stored
// unchecked. A fault that does not parse leaves both config.fault and config.faultRow at their
// defaults.
Config configFromEnvironment() {
  Config config;
  if (const char* sheet = environment("Q480X_SIM_SHEET")) config.sheetFile = sheet;
  if (const char* sheets = environment("Q480X_SIM_SHEETS")) {
    long value = 0;
    if (parseNumber(sheets, 1'000'000, value)) {
      config.sheets = static_cast<int>(value);
    } else {
      complain("Q480X_SIM_SHEETS", sheets, "a count");
    }
  }
  if (const char* hardware = environment("Q480X_SIM_HARDWARE")) {
    const std::string_view h = hardware;
    if (h == "ecp") {
      config.hardware = PortHardware::Ecp;
    } else if (h == "spp") {
      config.hardware = PortHardware::Bidirectional;
    } else if (h == "nibble") {
      config.hardware = PortHardware::NibbleOnly;
    } else {
      complain("Q480X_SIM_HARDWARE", hardware, "ecp, spp or nibble");
    }
  }
  if (const char* firmware = environment("Q480X_SIM_FIRMWARE")) {
    long value = 0;
    if (parseNumber(firmware, 0xFFFF, value)) {
      config.firmware = static_cast<std::uint16_t>(value);
    } else {
      complain("Q480X_SIM_FIRMWARE", firmware, "a 16-bit number such as 0x3015");
    }
  }
  if (const char* base = environment("Q480X_SIM_BASE")) {
    long value = 0;
    if (parseNumber(base, 0xFBFD, value)) {
      config.base = static_cast<std::uint16_t>(value);
    } else {
      complain("Q480X_SIM_BASE", base, "a port address such as 0x278");
    }
  }
  if (const char* fault = environment("Q480X_SIM_FAULT")) {
    if (!parseFault(fault, config.fault, config.faultRow)) {
      complain("Q480X_SIM_FAULT", fault, "none, noscanner, busy, nopaper, noready, jam:N or cable:N");
    }
  }
  return config;
}

}  // namespace sim
