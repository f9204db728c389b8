/*
 * Drives the VirtualScanner through its port registers only: data at base, status at base+1,
 * control at base+2, the ECP FIFO at base+0x400 and the ECR at base+0x402, with base read once
 * from the scanner's config. Each command sent through exchange starts with attention, then send
 * handshakes every byte on status bit 0x80. readRegister and line add the reply phase, taking
 * bytes from the data register, from two status nibbles or from the FIFO, paced by status bits
 * 0x20 and 0x40. Every wait polls a bounded number of times, so a silent scanner makes a call fail
 * instead of hanging.
 */
#pragma once

// A minimal host on the virtual scanner's registers, written from the wire protocol
// so that the scanner is tested without the module's own protocol code.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "link/scanner_protocol.h"
#include "sim/virtual_scanner.h"

namespace sim::testing {

// How reply bytes are read: Byte from the data register, Nibble as two status reads high nibble
// first, Ecp from the FIFO after switching the ECR.
enum class Channel { Byte, Nibble, Ecp };

class Host {
 public:
  explicit Host(VirtualScanner& scanner) : s_(scanner), base_(scanner.config().base) {}

  std::uint8_t status() { return s_.read(base_ + 1); }
  void control(std::uint8_t value) { s_.write(base_ + 2, value); }
  std::uint8_t data() { return s_.read(base_); }
  void data(std::uint8_t value) { s_.write(base_, value); }
  std::uint8_t ecr() { return s_.read(base_ + 0x402); }
  void ecr(std::uint8_t value) { s_.write(base_ + 0x402, value); }

  // Writes the control value once, then polls status up to polls times; true as soon as the masked
  // bits are all set (high) or all clear, false otherwise.
  bool wait(std::uint8_t controlValue, std::uint8_t mask, bool high, int polls = 64) {
    control(controlValue);
    for (int i = 0; i < polls; ++i) {
      if ((status() & mask) == (high ? mask : 0)) return true;
    }
    return false;
  }

  void attention() {
    control(0x08);
    control(0x00);
    control(0x04);
  }

  // Returns false if either half of the handshake times out.
  bool send(std::uint8_t byte) {
    control(0x06);
    data(byte);
    return wait(0x07, 0x80, false) && wait(0x06, 0x80, true);
  }

  // Stops at the first byte that fails, so later bytes are never sent.
  bool exchange(std::initializer_list<std::uint8_t> bytes) {
    attention();
    for (std::uint8_t b : bytes) {
      if (!send(b)) return false;
    }
    return true;
  }

  void parameters(std::uint8_t p) { exchange({p}); }
  // Each 16-bit value follows 0x00 0x85 high byte first; red 0x1234 is sent as 0x12, 0x34.
  void exposure(std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
    exchange({0x00, 0x85, static_cast<std::uint8_t>(red >> 8), static_cast<std::uint8_t>(red),
              static_cast<std::uint8_t>(green >> 8), static_cast<std::uint8_t>(green),
              static_cast<std::uint8_t>(blue >> 8), static_cast<std::uint8_t>(blue)});
  }

  // Reads length bytes, folding them most significant first, so 0x01 then 0x02 gives 0x0102; more
  // than four bytes would shift the first ones out of the 32-bit value. Any timeout gives nullopt.
  std::optional<std::uint32_t> readRegister(std::uint8_t number, int length, Channel channel) {
    if (channel != Channel::Nibble) ecr(0x35);
    if (!exchange({0x40})) return std::nullopt;
    wait(0x04, 0x20, true);
    if (!send(number)) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < length; ++i) {
      if (!wait(0x20, 0x20, false) || !wait(0x22, 0x40, false)) return std::nullopt;
      std::uint8_t byte = 0;
      if (channel == Channel::Nibble) {
        const std::uint8_t high = q480x::nibbleFromStatus(status());
        if (!wait(0x20, 0x40, true) || !wait(0x22, 0x40, false)) return std::nullopt;
        byte = static_cast<std::uint8_t>(high << 4 | q480x::nibbleFromStatus(status()));
      } else {
        byte = data();
      }
      if (!wait(0x20, 0x40, true) || !wait(0x04, 0x20, true)) return std::nullopt;
      value = value << 8 | byte;
    }
    return value;
  }

  // One line (or component line) of `bytes` bytes, framed by the ready line.
  std::optional<std::vector<std::uint8_t>> line(std::size_t bytes, Channel channel) {
    // The ECP path spins at most 100 times on ECR bit 0, then reads regardless and restores ECR
    // 0x35; the byte and nibble paths bracket their reads with control 0x22 and 0x20.
    if (channel == Channel::Ecp) ecr(0x35);
    if (!wait(0x20, 0x20, false)) return std::nullopt;
    std::vector<std::uint8_t> out(bytes);
    switch (channel) {
      case Channel::Ecp: {
        ecr(0x74);
        int tries = 0;
        while ((ecr() & 0x01) && ++tries < 100) {
        }
        for (auto& b : out) b = s_.read(base_ + 0x400);
        ecr(0x35);
        break;
      }
      case Channel::Byte:
        control(0x22);
        for (auto& b : out) b = data();
        control(0x20);
        break;
      case Channel::Nibble: {
        control(0x22);
        status();
        int tries = 0;
        while (!(status() & 0x40) && ++tries < 100) {
        }
        for (auto& b : out) {
          const std::uint8_t high = q480x::nibbleFromStatus(status());
          b = static_cast<std::uint8_t>(high << 4 | q480x::nibbleFromStatus(status()));
        }
        control(0x20);
        break;
      }
    }
    if (!wait(0x04, 0x20, true)) return std::nullopt;
    return out;
  }

 private:
  // Not owned; the scanner must outlive the Host.
  VirtualScanner& s_;
  std::uint16_t base_;
};

// The channel the module uses for answers and lines on each kind of port.
inline Channel answerChannel(PortHardware hardware) {
  // NibbleOnly ports get Nibble and every other kind Byte; Ecp is never chosen here.
  return hardware == PortHardware::NibbleOnly ? Channel::Nibble : Channel::Byte;
}

// A small sheet of one colour per row band, for tests that need no real page.
inline std::shared_ptr<const Sheet> bandedSheet(int height, int edgeRow, Rgb above, Rgb below) {
  // Rows before edgeRow keep above and the rest take below; an edgeRow of 0 or less colours the
  // whole sheet below, one at or past height leaves it all above.
  auto sheet = std::make_shared<Sheet>(kSensorPixels, height, above);
  for (int y = edgeRow; y < height; ++y) {
    for (int x = 0; x < kSensorPixels; ++x) sheet->set(x, y, below);
  }
  return sheet;
}

}  // namespace sim::testing
