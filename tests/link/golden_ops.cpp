/*
 * A table of golden exchanges: each entry has a name, a description and a lambda that runs the
 * exchange against the link at 0x378, plus a short text of its result. Helpers format numbers as
 * bare hex and flags as yes or no. goldenOps builds the list once, on first use. goldenOp finds an
 * entry by name.
 */
#include "link/golden_ops.h"

#include <cstdio>
#include <stdexcept>

#include "link/scanner_link.h"

namespace q480x::test {

namespace {

constexpr std::uint16_t kPort = 0x378;
// The line bytes kept and the lead bytes skipped before them, as the line exchanges' descriptions
// state.
constexpr int kLineKeep = 8;
constexpr int kLineSkip = 2;

// Lower-case hex with no prefix or padding: 74 gives "4a"; 16 chars hold any 32-bit value.
std::string hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

std::string yesNo(bool value) { return value ? "yes" : "no"; }

// Port and line count are overwritten, so callers give only mode, kind, resolution and halftone;
// the text shows both the computed byte and whether SetIOParam sent it.
std::string parameters(TransferParams params) {
  params.port = kPort;
  params.lines = 1;
  return "byte=" + hex(IoParameterByte(params)) + " sent=" + yesNo(SetIOParam(params));
}

// One gray 300-dpi line in `mode`, as a page starts it.
std::string oneLine(InterfaceMode mode) {
  const TransferParams params{.port = kPort, .mode = mode, .kind = PixelKind::Gray, .highResolution = true,
                              .lines = 1, .bytesPerLine = kLineKeep};
  const bool sent = SetIOParam(params);
  StartTransfer(kPort);
  std::uint8_t line[kLineKeep] = {};
  // Reads past kLineSkip lead bytes into the 8-byte line as a whole component.
  const bool read = ReadComponentLine(kPort, mode, line, kLineKeep, kLineSkip, kComponentWhole);
  std::string bytes;
  // Single-digit bytes get a leading 0 so each byte is two digits: 0x0b gives "0b".
  for (std::uint8_t b : line) bytes += (b < 0x10 ? "0" : "") + hex(b);
  return "sent=" + yesNo(sent) + " read=" + yesNo(read) + " line=" + bytes;
}

}  // namespace

const std::vector<GoldenOp>& goldenOps() {
  // A function-local static is built once, with thread-safe initialization, so the returned
  // reference stays valid for the whole run.
  static const std::vector<GoldenOp> ops = {
      {"find", "FindScannerPort with nothing cached and the scanner on 0x278: 0x378 is asked twice",
       [] { return "port=" + hex(FindScannerPort()); }, 0x278},
      {"identify", "GetInterfaceMode at 0x378 (with the ECP probe), then REG_FIRMWARE in that mode",
       [] {
         const InterfaceMode mode = GetInterfaceMode(kPort);
         return "mode=" + std::to_string(static_cast<int>(mode)) +
                " firmware=" + hex(ReverseCommand_LPT(kPort, REG_FIRMWARE, mode));
       }},
      {"exposure-5900", "SetExposureTime 5900 for red, green and blue: 0x00 0x85 then 17 0c three times",
       [] { return "sent=" + yesNo(SetExposureTime(kPort, 5900, 5900, 5900)); }},
      {"ioparam-4a", "SetIOParam for 24-bit colour at 300 dpi on an SPP port: parameter byte 0x4a",
       [] {
         return parameters({.mode = InterfaceMode::Spp, .kind = PixelKind::Colour, .highResolution = true});
       }},
      {"ioparam-20", "SetIOParam for halftone 2 at 100 dpi on an LPT port: parameter byte 0x20",
       [] {
         return parameters({.mode = InterfaceMode::Lpt, .kind = PixelKind::OneBit, .highResolution = false,
                            .halftone = 2});
       }},
      {"eject", "CMD_EJECT in byte mode",
       [] { return "answer=" + hex(ReverseCommand_LPT(kPort, CMD_EJECT, InterfaceMode::Spp)); }},
      {"line-ecp", "one gray line through the ECP FIFO: parameters, start, 2 lead bytes and 8 kept",
       [] { return oneLine(InterfaceMode::Ecp); }},
      {"line-spp", "one gray line in byte mode: parameters, start, 2 lead bytes and 8 kept",
       [] { return oneLine(InterfaceMode::Spp); }},
      {"line-lpt", "one gray line in nibble mode: parameters, start, 2 lead bytes and 8 kept",
       [] { return oneLine(InterfaceMode::Lpt); }},
  };
  return ops;
}

const GoldenOp& goldenOp(const std::string& name) {
  for (const GoldenOp& op : goldenOps()) {
    if (op.name == name) return op;
  }
  // An unknown name throws, so a test naming a missing exchange fails instead of running nothing.
  throw std::out_of_range("no golden exchange " + name);
}

}  // namespace q480x::test
