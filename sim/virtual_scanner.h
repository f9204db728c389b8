#pragma once

// The virtual scanner on a parallel port, modelled register by register: the port's
// data, status and control registers (and, with an ECP chip, the FIFO and the
// extended control register at base + 0x400 / + 0x402), and behind them the scanner
// with its handshakes, commands, exposure times, transfer parameters and a sheet
// moving past its sensor (sim/optics.h).
//
// What the scanner does on the wires:
// - An attention pulse (control 0x08, 0x00, 0x04) starts an exchange.
// - Forward bytes: control 0x06 with the byte on the data lines; on strobe (0x07) the
//   scanner latches it and shows busy (status 0x80 reads 0); when the strobe is
//   released (0x06) it takes the byte and clears busy.
// - The bytes of an exchange: 0x40 and a register number (the answer follows), 0x00
//   0x85 and six exposure bytes (red, green, blue, high byte first), or one transfer
//   parameter byte. A lone 0x40 or 0x00 is taken as transfer parameters until a
//   second byte shows it was a command.
// - Answers: with control 0x20 (reverse) the ready line (status 0x20) drops while an
//   answer byte waits. Each host-busy (0x22) shows the next nibble on the status lines
//   (bits 3, 4, 5 and inverted 7) with ack (0x40) low, and the whole byte on the data
//   lines when the port reads them; 0x20 raises ack again; 0x04 ends the byte.
// - Lines: after transfer parameters, with control 0x20 and a sheet in, the ready line
//   drops a few status reads later (the line is exposed). Host busy (0x22) starts the
//   line: every data-register read gives the next byte (byte mode, when the parameters
//   allow byte mode and the port is bidirectional), every status read the next nibble
//   reading (the first with ack low, the second with ack high, then two readings per
//   byte, high nibble first). With an ECP chip in ECP mode (ECR 0x74) the FIFO gives
//   the bytes instead, and ECR bit 0 reads 0 while it holds any. Control 0x04 ends the
//   line; in colour three component lines (blue, green, red) make a scan line, after
//   which the sheet moves on one line (two 300-dpi rows at 150 dpi).
// - The sheet's top edge waits kLeadInRows rows before the sensor. When its bottom
//   edge has passed, the sheet is gone: REG_PAPER reads 0 and no line gets ready.
//   CMD_EJECT feeds it out and draws in the next sheet of the feeder, if any.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ports.h"
#include "sim/config.h"
#include "sim/sensor.h"

namespace sim {

// Rows of 300-dpi lines between a waiting sheet's top edge and the sensor.
inline constexpr int kLeadInRows = 6;
// Status reads between the host turning to reverse and a line getting ready.
inline constexpr int kReadyLatency = 3;

class VirtualScanner {
 public:
  explicit VirtualScanner(Config config = {});
  VirtualScanner(const VirtualScanner&) = delete;
  VirtualScanner& operator=(const VirtualScanner&) = delete;

  // Port I/O at absolute addresses; addresses without a register read 0xFF.
  std::uint8_t read(std::uint16_t port);
  void write(std::uint16_t port, std::uint8_t value);
  // False for a range touching the scanner's port while another program holds it.
  bool claimable(std::uint16_t base, std::uint32_t count) const;

  // Looking in from outside (tests, tools).
  const Config& config() const { return config_; }
  bool attached() const { return attached_; }
  bool paperPresent();
  int sheetRow() const { return position_ - kLeadInRows; }
  int linesSent() const { return linesSent_; }
  std::array<std::uint16_t, 3> exposure() const { return exposure_; }  // red, green, blue
  std::optional<std::uint8_t> transferParameters() const;
  const Sensor& sensor() const { return sensor_; }
  // The user puts one more sheet in the feeder (drawn in at once if none is in).
  void insertSheet();

 private:
  struct Transfer {
    bool set = false;
    std::uint8_t parameters = 0;
    int component = 0;  // colour: 0 blue, 1 green, 2 red
    int readyIn = kReadyLatency;
  };

  std::uint8_t readData();
  std::uint8_t readStatus();
  std::uint8_t readEcr() const;
  std::uint8_t readFifo();
  void writeControl(std::uint8_t value);
  void writeEcr(std::uint8_t value);

  bool hasEcpChip() const { return config_.hardware == PortHardware::Ecp; }
  bool reverse() const;
  bool portReadsLines() const;
  bool ecpMode() const;
  bool ecpStreaming() const;
  bool byteModeAllowed() const;

  void attention();
  void forwardEdges(std::uint8_t before, std::uint8_t now);
  void receive(std::uint8_t byte);
  void setTransfer(std::uint8_t parameters);
  void command(std::uint8_t number);
  void answerWith(std::initializer_list<std::uint8_t> bytes);
  void hostAsks();
  void hostTook();
  void leaveReverse();

  std::uint8_t idleStatus(bool readyLow) const;
  std::uint8_t answerNibbleStatus() const;
  std::uint8_t streamStatus();
  bool readyLow();
  bool lineAvailable();
  bool lineReady() { return transfer_.readyIn == 0 && lineAvailable(); }
  void startLine();
  std::uint8_t nextLineByte();
  void finishLine();
  LineSpec lineSpec() const;

  const Sheet* sheet();
  bool sheetUnderSensor();
  void feedNext();
  void eject();

  Config config_;
  Sensor sensor_;
  std::shared_ptr<const Sheet> sheet_;
  bool sheetFailed_ = false;
  platform::PrinterPortLock otherProgram_;

  // The port chip.
  std::uint8_t dataLatch_ = 0;
  std::uint8_t control_ = 0x04;
  std::uint8_t ecr_ = 0x14;
  std::array<std::uint8_t, 3> recentControl_{};

  // The scanner.
  bool attached_ = true;
  bool busy_ = false;
  std::uint8_t strobed_ = 0;
  std::vector<std::uint8_t> exchange_;
  Transfer transfer_;
  std::optional<Transfer> beforeTentative_;
  std::array<std::uint16_t, 3> exposure_ = {kReferenceExposure, kReferenceExposure, kReferenceExposure};
  std::deque<std::uint8_t> answer_;
  int answerNibble_ = 0;
  bool ackLow_ = false;

  bool streaming_ = false;
  std::vector<std::uint8_t> line_;
  std::size_t byteCursor_ = 0;
  std::size_t statusReads_ = 0;
  int linesSent_ = 0;

  bool sheetIn_ = false;
  int position_ = 0;
  int sheetsWaiting_ = 0;
  bool jammed_ = false;
  bool jamCleared_ = false;
};

// The scanner of this process, made from the environment on first use. It lives as
// long as the process, so a sheet fed stays fed across port sessions until ejected.
VirtualScanner& processScanner();
// Replaces it (tests); the next port access sees the new one.
void resetProcessScanner(const Config& config);

}  // namespace sim
