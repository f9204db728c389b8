#pragma once

// A port I/O service with a scanner behind it, modelled at the level of the requests
// the module sends: enough of the handshakes, answers and lines to drive every
// exchange, and a record of what the scanner saw.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "link/port_session.h"
#include "link/scanner_protocol.h"

namespace q480x::test {

struct FakeScannerSetup {
  std::uint16_t base = 0x378;  // 0: no scanner on any port
  bool byteMode = true;        // answers and lines also in byte mode (nibble mode always works)
  bool ecp = true;             // the port has an ECP chip
  bool readyComes = true;      // the ready line falls before each answer and line
  int acceptedBytes = -1;      // forward bytes taken before the scanner stops taking them; -1: all
  bool serviceOpens = true;    // false: the device cannot be opened
  std::uint32_t attachAnswer = 0;  // nonzero: the session id every attach answers (0: 1, 2, ...)
  std::uint32_t claimReturned = kClaimOutputSize;
  std::uint32_t claimGranted = 1;
};

class FakeScanner : public std::enable_shared_from_this<FakeScanner> {
 public:
  static std::shared_ptr<FakeScanner> make(FakeScannerSetup setup = {});

  // Devices that speak to this scanner, one per session.
  PortDeviceFactory factory();

  FakeScannerSetup setup;
  std::map<std::uint8_t, std::uint16_t> registers = {
      {REG_PAPER, PAPER_READY}, {REG_CLASS, 0x30}, {REG_IDENT, SCANNER_IDENT}, {REG_FIRMWARE, 0x1023}};

  // What the scanner saw.
  std::vector<std::uint8_t> received;                           // forward bytes taken, in order
  std::vector<std::pair<std::uint32_t, std::uint8_t>> offered;  // (range, byte) of every forward byte put out, any port
  std::vector<std::uint32_t> claims;                            // ranges claimed, in order
  int submits = 0;
  int opens = 0;
  int closes = 0;
  int linesSent = 0;

  // The port's registers.
  std::uint8_t data = 0x5A;
  std::uint8_t status = 0xD8;
  std::uint8_t control = 0xCC;
  std::uint8_t ecr = 0x15;

  // Byte j of line n, as the scanner sends it.
  static std::uint8_t lineByte(int line, int j) { return static_cast<std::uint8_t>(line * 16 + j * 5 + 1); }

 private:
  friend class FakeScannerDevice;
  bool executeSubmit(std::uint32_t range, std::uint8_t* request, std::uint32_t size);
  void writeRegister(std::uint32_t range, std::uint32_t index, std::uint8_t value);
  std::uint8_t readRegister(std::uint32_t range, std::uint32_t index);
  bool waitMet(std::uint32_t range, std::uint32_t mask, std::uint32_t level) const;
  void fillBlock(std::uint32_t range, std::uint32_t index, std::uint8_t* area, std::uint32_t size);
  std::uint32_t ecpRange() const { return std::uint32_t{setup.base} + kEcpOffset; }
  void takeCommandByte(std::uint8_t byte);
  void noteForwardByte(std::uint32_t range, const std::uint8_t* request, std::uint32_t used);

  std::vector<std::uint8_t> controlHistory_;
  std::vector<std::uint8_t> command_;
  std::deque<std::uint8_t> answer_;
  int nibblePhase_ = 0;
  bool strobeTaken_ = false;
  std::uint32_t nextSession_ = 1;
  std::uint32_t nextToken_ = 0x100;
};

}  // namespace q480x::test
