#pragma once

// The scanner's command and transfer protocol over the port registers. Every exchange
// opens its own PortSession, claims the port, talks and closes again; only the ECP
// line reader keeps one session for the life of the process.
//
// Failures are answers of 0 / false: a port where no service or scanner answers reads
// as 0, so nothing is found there. Internal inconsistencies show a message box with
// the caption "Q480X" and the exchange goes on.

#include <cstdint>

#include "link/port_session.h"
#include "link/scanner_protocol.h"

namespace q480x {

enum class PixelKind : int { OneBit = 0, Gray = 1, Colour = 2 };

// What one page (or one priming line) asks of the scanner.
struct TransferParams {
  std::uint16_t port = 0;
  InterfaceMode mode = InterfaceMode::Unknown;
  PixelKind kind = PixelKind::OneBit;
  bool highResolution = false;  // the 300-dpi path
  int halftone = 0;             // 0..3, one-bit pixels only
  int lines = 0;                // lines per transfer
  int bytesPerLine = 0;         // raw line length
  std::uint8_t* destination = nullptr;
};

// Building blocks on a session whose port base is claimed.
void AttentionPulse(PortSession& session);
// Up to 100 tries of (write control, status wait); level 0: the masked bits read 0,
// level 1: they read as the mask.
bool WaitStatus(PortSession& session, std::uint8_t control, std::uint8_t mask, int level);
// One forward byte with its strobe/busy handshake; true when both waits were met.
bool SendByte(PortSession& session, std::uint8_t byte);

// Sends 0x40 and `number` and reads the answer (answerLength), most significant byte
// first. Answers travel in byte mode for "ECP" and "SPP", in nibble mode for "LPT" and
// Unknown (port detection). Result: the answer; 1 for a command without answer that
// was accepted; 0 for failure or silence.
std::uint16_t ReverseCommand_LPT(std::uint16_t base, std::uint8_t number, InterfaceMode mode);

// The scanner's port base (0x378, 0x278, 0x3BC), or 0 when none answers REG_IDENT.
// Cached for the process once found.
std::uint16_t FindScannerPort();
// How the scanner on `base` transfers; cached once known, Unknown is asked again.
InterfaceMode GetInterfaceMode(std::uint16_t base);
// True when the port has a working ECP chip. Leaves the port's registers as found.
bool ProbeEcp(std::uint16_t base);
// Forgets the port base and interface mode found (tests).
void ResetScannerCaches();

// Exposure times of red, green and blue.
bool SetExposureTime(std::uint16_t base, std::uint16_t e0, std::uint16_t e1, std::uint16_t e2);

// The transfer-parameter byte of `params`.
std::uint8_t IoParameterByte(const TransferParams& params);
// Sends the transfer parameters, then pauses 100 ms (linkClock()).
bool SetIOParam(const TransferParams& params);
// The attention pulse that starts the lines of a page.
void StartTransfer(std::uint16_t base);

// Component of a 3-byte pixel a line fills (blue 0, green 1, red 2), or Whole for one
// byte after another.
inline constexpr int kComponentWhole = 3;

// Reads one line: the scanner sends `skip` lead bytes, dropped, then `keep` bytes,
// stored at `destination` in every third byte from `component`, or one after another
// for kComponentWhole.
bool ReadComponentLine(std::uint16_t base, InterfaceMode mode, std::uint8_t* destination, int keep, int skip,
                       int component);

// Moves the sheet `distance` hundredths of an inch forward (lines read and discarded).
void SkipToTop(std::uint16_t base, int distance);

}  // namespace q480x
