#pragma once

// What the scanner and the module say to each other on the parallel port: port
// registers and the values written to them, the status lines watched, the command
// bytes and answers, the transfer-parameter byte. Shared by the module (link/) and
// the virtual scanner (sim/).
//
// Exchanges, each started by the attention pulse (control 0x08, 0x00, 0x04):
//   register read        forward 0x40, number; the answer comes back in byte or nibble mode
//   exposure             forward 0x00, 0x85, then red, green, blue times, high byte first
//   transfer parameters  forward the parameter byte
//   start of transfer    the attention pulse alone
//   one line             ready (status 0x20) low with control 0x20, data, ready high with control 0x04
// A forward byte: control 0x06 with the byte on the data lines, strobe (control 0x07)
// until busy (status 0x80 reads 0), release strobe (0x06) until status 0x80 reads 1.
// A reverse byte, byte mode: wait ready low (control 0x20); host busy (control 0x22)
// until ack (0x40) reads 0; read data; control 0x20 until ack reads 1; control 0x04
// until ready reads 1. Nibble mode reads status twice instead (high nibble, then low),
// each between host busy / ack low and control 0x20 / ack high.

#include <array>
#include <cstdint>

#include "platform/ports.h"

namespace q480x {

// Port bases, tried in the order of the printer ports LPT1, LPT2, LPT3.
inline constexpr std::array<std::uint16_t, platform::kParallelPorts.size()> kPortBases = [] {
  std::array<std::uint16_t, platform::kParallelPorts.size()> bases{};
  for (std::size_t i = 0; i < bases.size(); ++i) bases[i] = platform::kParallelPorts[i].base;
  return bases;
}();
// The ECP data FIFO and extended control register lie this far above the base.
using platform::kEcpOffset;
// Every claim covers three registers.
inline constexpr std::uint32_t kPortRegisterCount = 3;

// Register indexes within a claim of the base B.
inline constexpr std::uint32_t PORT_DATA = 0;
inline constexpr std::uint32_t PORT_STATUS = 1;
inline constexpr std::uint32_t PORT_CONTROL = 2;
// Register indexes within a claim of B + kEcpOffset.
inline constexpr std::uint32_t ECP_FIFO = 0;
inline constexpr std::uint32_t ECP_ECR = 2;

// Control register values.
inline constexpr std::uint8_t CTRL_IDLE = 0x04;
inline constexpr std::uint8_t CTRL_FORWARD = 0x06;         // data out, strobe off
inline constexpr std::uint8_t CTRL_STROBE = 0x07;          // data out, strobe on
inline constexpr std::uint8_t CTRL_ATTENTION_1 = 0x08;     // attention pulse, first step
inline constexpr std::uint8_t CTRL_ATTENTION_2 = 0x00;     // attention pulse, second step
inline constexpr std::uint8_t CTRL_REVERSE = 0x20;         // reverse direction, host ready
inline constexpr std::uint8_t CTRL_REVERSE_BUSY = 0x22;    // reverse direction, host asks for the next byte or nibble

// Status register bits.
inline constexpr std::uint8_t STATUS_BUSY = 0x80;   // busy line, inverted by the port
inline constexpr std::uint8_t STATUS_ACK = 0x40;
inline constexpr std::uint8_t STATUS_READY = 0x20;  // paper-end line, the scanner's ready signal

// Extended control register values.
inline constexpr std::uint8_t ECR_BYTE_MODE = 0x35;   // bidirectional byte mode
inline constexpr std::uint8_t ECR_PROBE = 0x34;       // written by the probe; reads back 0x35 on an ECP chip
inline constexpr std::uint8_t ECR_ECP_MODE = 0x74;
inline constexpr std::uint8_t ECR_FIFO_EMPTY = 0x01;

// Command bytes.
inline constexpr std::uint8_t CMD_READ_PREFIX = 0x40;      // followed by a register number
inline constexpr std::uint8_t CMD_EXPOSURE_PREFIX = 0x00;  // followed by CMD_EXPOSURE and six bytes
inline constexpr std::uint8_t CMD_EXPOSURE = 0x85;

// Scanner registers and commands (the number sent after CMD_READ_PREFIX).
inline constexpr std::uint8_t REG_PAPER = 0x80;     // 1 byte: PAPER_READY when a sheet is in and the scanner ready
inline constexpr std::uint8_t REG_CLASS = 0x81;     // 1 byte: 0x30 or 0x20
inline constexpr std::uint8_t REG_IDENT = 0x82;     // 2 bytes: SCANNER_IDENT
inline constexpr std::uint8_t CMD_EJECT = 0x83;     // no answer: feeds the sheet out
inline constexpr std::uint8_t REG_FIRMWARE = 0x84;  // 2 bytes: model in the high byte, version below
inline constexpr std::uint8_t CMD_LAST = 0x88;      // 0x85..0x88 are accepted with no answer

inline constexpr std::uint8_t PAPER_READY = 0xFF;
inline constexpr std::uint16_t SCANNER_IDENT = 0xA55A;
inline constexpr std::uint8_t FIRMWARE_Q480 = 0x10;    // model "Q480 "
inline constexpr std::uint8_t FIRMWARE_Q480XA = 0x30;  // model "Q480XA"

// Length in bytes of the answer to a register number (most significant byte first);
// -1 for numbers the scanner does not know.
constexpr int answerLength(std::uint8_t number) {
  switch (number) {
    case REG_PAPER:
    case REG_CLASS:
      return 1;
    case REG_IDENT:
    case REG_FIRMWARE:
      return 2;
    default:
      return number >= CMD_EJECT && number <= CMD_LAST ? 0 : -1;
  }
}

// Transfer-parameter byte bits.
inline constexpr std::uint8_t PARAM_GRAY = 0x01;
inline constexpr std::uint8_t PARAM_HIGH_RES = 0x02;     // the 300-dpi path
inline constexpr std::uint8_t PARAM_RESERVED = 0x04;     // never set by the module
inline constexpr std::uint8_t PARAM_COLOUR = 0x08;       // three component lines per scan line
inline constexpr std::uint8_t PARAM_HALFTONE_UNIT = 0x10;  // x halftone 0..3 for one-bit pixels
inline constexpr std::uint8_t PARAM_BYTE_MODE = 0x40;    // the scanner may answer in byte mode

// How answers and lines travel.
enum class InterfaceMode : int {
  Ecp = 0,      // "ECP": answers in byte mode, lines through the ECP FIFO
  Spp = 1,      // "SPP": answers and lines in byte mode
  Lpt = 2,      // "LPT": answers and lines in nibble mode
  Unknown = 3,
};

// IEEE 1284 nibble mode: status bits 3, 4, 5 carry nibble bits 0, 1, 2; the busy line
// (status bit 7, inverted by the port) carries bit 3; bit 6 is ignored.
constexpr std::uint8_t nibbleFromStatus(std::uint8_t status) {
  return static_cast<std::uint8_t>(((status >> 3) & 0x07) + ((status & 0x80) ? 0 : 8));
}

// The status bits 3, 4, 5 and 7 a peripheral shows for a nibble (other bits clear).
constexpr std::uint8_t statusForNibble(std::uint8_t nibble) {
  return static_cast<std::uint8_t>(((nibble & 0x07) << 3) | ((nibble & 0x08) ? 0 : 0x80));
}

}  // namespace q480x
