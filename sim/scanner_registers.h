#pragma once

// The scanner's side of the parallel-port protocol, as the scanner's own tables give
// it. Kept apart from the module's protocol header on purpose: the virtual scanner is
// the module's counterpart, so a wrong number on either side makes the exchanges
// fail instead of agreeing with itself.

#include <cstdint>

namespace sim {

// The ECP data FIFO and extended control register lie this far above the base.
inline constexpr std::uint16_t kEcpRegisterOffset = 0x400;

// Control values of the attention pulse that starts every exchange.
inline constexpr std::uint8_t kControlAttention1 = 0x08;
inline constexpr std::uint8_t kControlAttention2 = 0x00;
inline constexpr std::uint8_t kControlIdle = 0x04;

// Status lines the scanner drives.
inline constexpr std::uint8_t kStatusBusyLine = 0x80;  // read inverted through the port
inline constexpr std::uint8_t kStatusAck = 0x40;
inline constexpr std::uint8_t kStatusReady = 0x20;     // the paper-end line

inline constexpr std::uint8_t kEcrFifoEmpty = 0x01;

// Forward bytes that start an exchange.
inline constexpr std::uint8_t kReadPrefix = 0x40;      // then a register number
inline constexpr std::uint8_t kExposurePrefix = 0x00;  // then kExposureCommand and six bytes
inline constexpr std::uint8_t kExposureCommand = 0x85;

// Register numbers (after kReadPrefix) and what they answer.
inline constexpr std::uint8_t kRegisterPaper = 0x80;     // 1 byte: kPaperReady or 0
inline constexpr std::uint8_t kRegisterClass = 0x81;     // 1 byte: the model's class
inline constexpr std::uint8_t kRegisterIdent = 0x82;     // 2 bytes: kIdentification
inline constexpr std::uint8_t kCommandEject = 0x83;      // no answer
inline constexpr std::uint8_t kRegisterFirmware = 0x84;  // 2 bytes: model and version

inline constexpr std::uint8_t kPaperReady = 0xFF;
inline constexpr std::uint16_t kIdentification = 0xA55A;
inline constexpr std::uint8_t kModelQ480 = 0x10;  // high byte of the firmware word

// Transfer-parameter byte bits.
inline constexpr std::uint8_t kParamGray = 0x01;
inline constexpr std::uint8_t kParamHighResolution = 0x02;
inline constexpr std::uint8_t kParamColour = 0x08;
inline constexpr std::uint8_t kParamHalftoneUnit = 0x10;
inline constexpr std::uint8_t kParamByteMode = 0x40;

// IEEE 1284 nibble mode: nibble bits 0..2 on status bits 3..5, bit 3 on the busy
// line, which the port shows inverted.
constexpr std::uint8_t statusShowingNibble(std::uint8_t nibble) {
  return static_cast<std::uint8_t>(((nibble & 0x07) << 3) | ((nibble & 0x08) ? 0 : kStatusBusyLine));
}

}  // namespace sim
