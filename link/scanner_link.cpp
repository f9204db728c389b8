/*
 * Talks to the scanner over a parallel port through port sessions. Each exchange claims the port's
 * register range, and the range at base + kEcpOffset when it must reach the extended control
 * register. It drives the handshake with control writes and status waits, then releases. Commands
 * go out byte by byte through SendByte after an AttentionPulse, while answers and lines come back
 * in nibble, byte or ECP mode depending on the interface mode. The port found and its mode stay
 * cached process-wide until ResetScannerCaches, and an allocation failure turns into the
 * exchange's failure value.
 */
#include "link/scanner_link.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <string_view>
#include <vector>

#include "link/link_clock.h"
#include "platform/ui.h"

namespace q480x {

namespace {

// Every handshake wait, and the wait for the ECP FIFO, gives up after this many tries.
constexpr int kTries = 100;
constexpr std::chrono::milliseconds kParameterPause{100};
constexpr std::string_view kCaption = "Q480X";

// A zero port and the Unknown mode mean that nothing is cached yet.
struct ScannerCaches {
  std::uint16_t port = 0;
  InterfaceMode mode = InterfaceMode::Unknown;
};

ScannerCaches& caches() {
  static ScannerCaches found;
  return found;
}

void showLinkMessage(std::string_view text) { platform::showMessage(text, kCaption); }

// A request that cannot be allocated ends the exchange as a failure.
template <typename Result, typename Exchange>
Result failingOnNoMemory(Result failure, Exchange exchange) {
  try {
    // Only std::bad_alloc is caught; any other exception, such as appendEntry's logic_error, still
    // propagates.
    return exchange();
  } catch (const std::bad_alloc&) {
    return failure;
  }
}

// A session that is open with the range at `base` claimed, and let go at the end.
class ClaimedPort {
 public:
  explicit ClaimedPort(std::uint32_t base) {
    session_.open();
    session_.claim(base, kPortRegisterCount);
  }
  // Release does nothing on a session that never opened, so the destructor is harmless when the
  // constructor's open failed.
  ~ClaimedPort() {
    session_.release();
    session_.close();
  }
  ClaimedPort(const ClaimedPort&) = delete;
  ClaimedPort& operator=(const ClaimedPort&) = delete;
  PortSession& session() { return session_; }

 private:
  PortSession session_;
};

// Register indexes follow the range claimed last, so moving between the standard and ECP registers
// means releasing one range and claiming the other.
void switchClaim(PortSession& session, std::uint32_t base) {
  session.release();
  session.claim(base, kPortRegisterCount);
}

// Lets the service poll status itself in one batch. A count below kStatusWaitPolls means the
// condition was met; for example, a count of 3 means met and 2000 means the service gave up.
bool statusReached(PortSession& session, std::uint8_t mask, int level) {
  PortRequest request(3, kStatusWaitPolls);
  request.addReadBlock(PORT_STATUS);
  request.addWait(mask, static_cast<std::uint32_t>(level));
  request.addEnd();
  session.submit(request);
  return request.count() < kStatusWaitPolls;
}

// The read command is the attention pulse followed by the read prefix and the register number,
// each sent as a handshaken byte. The ready waits before each byte do not stop the command when
// they fail.
bool sendReadCommand(PortSession& session, std::uint8_t number) {
  AttentionPulse(session);
  WaitStatus(session, CTRL_IDLE, STATUS_READY, 1);
  if (!SendByte(session, CMD_READ_PREFIX)) return false;
  WaitStatus(session, CTRL_IDLE, STATUS_READY, 1);
  return SendByte(session, number);
}

// One answer byte in byte mode; false when a handshake step was not met.
bool receiveByteModeByte(PortSession& session, std::uint8_t& byte) {
  // Wait for ready to clear under reverse control, then for ack to clear under reverse-busy. Read
  // the data lines, then wait for ack and ready to set again as control returns to idle.
  if (!WaitStatus(session, CTRL_REVERSE, STATUS_READY, 0)) return false;
  if (!WaitStatus(session, CTRL_REVERSE_BUSY, STATUS_ACK, 0)) return false;
  byte = ReadRegister(session, PORT_DATA);
  return WaitStatus(session, CTRL_REVERSE, STATUS_ACK, 1) && WaitStatus(session, CTRL_IDLE, STATUS_READY, 1);
}

// Each nibble takes one ack cycle: ack clear means the status lines carry the nibble, and ack set
// again ends that cycle.
bool receiveNibble(PortSession& session, std::uint8_t& nibble) {
  if (!WaitStatus(session, CTRL_REVERSE_BUSY, STATUS_ACK, 0)) return false;
  nibble = nibbleFromStatus(ReadRegister(session, PORT_STATUS));
  return WaitStatus(session, CTRL_REVERSE, STATUS_ACK, 1);
}

bool receiveNibbleModeByte(PortSession& session, std::uint8_t& byte) {
  if (!WaitStatus(session, CTRL_REVERSE, STATUS_READY, 0)) return false;
  std::uint8_t high = 0;
  std::uint8_t low = 0;
  if (!receiveNibble(session, high) || !receiveNibble(session, low)) return false;
  // The high nibble comes first, so 0xA followed by 0x5 gives 0xA5.
  byte = static_cast<std::uint8_t>(high << 4 | low);
  return WaitStatus(session, CTRL_IDLE, STATUS_READY, 1);
}

// Unknown is handled like Lpt, so probing an unidentified port never touches an ECR.
bool usesNibbleMode(InterfaceMode mode) { return mode == InterfaceMode::Lpt || mode == InterfaceMode::Unknown; }

std::uint16_t readCommandAnswer(PortSession& session, std::uint8_t number, bool nibbleMode) {
  if (!sendReadCommand(session, number)) return 0;
  const int length = answerLength(number);
  // A negative length is reported. Like a zero length, it returns 1 without reading any answer
  // byte, while 0 is kept for a failed send or receive.
  if (length < 0) showLinkMessage("ReverseCommand_LPT err 002");
  if (length <= 0) return 1;
  std::uint16_t answer = 0;
  for (int i = 0; i < length; ++i) {
    std::uint8_t byte = 0;
    const bool received =
        nibbleMode ? receiveNibbleModeByte(session, byte) : receiveByteModeByte(session, byte);
    if (!received) return 0;
    // Bytes shift in most significant first, so 0x12 followed by 0x34 gives 0x1234. With more than
    // two bytes, only the last two remain.
    answer = static_cast<std::uint16_t>(answer << 8 | byte);
  }
  return answer;
}

std::uint16_t reverseCommand(std::uint16_t base, std::uint8_t number, InterfaceMode mode) {
  PortSession session;
  session.open();
  const bool nibbleMode = usesNibbleMode(mode);
  std::uint8_t savedControl = 0;
  // Nibble mode saves the control register and restores it afterwards. Byte mode instead switches
  // the ECR to byte mode through the ECP range, then moves back to the standard range for the
  // command.
  if (nibbleMode) {
    session.claim(base, kPortRegisterCount);
    savedControl = ReadRegister(session, PORT_CONTROL);
  } else {
    // The ECR (when there is one) goes to byte mode so the data lines can turn around.
    session.claim(base + kEcpOffset, kPortRegisterCount);
    ReadRegister(session, ECP_ECR);
    WriteRegister(session, ECP_ECR, ECR_BYTE_MODE);
    switchClaim(session, base);
  }
  const std::uint16_t answer = readCommandAnswer(session, number, nibbleMode);
  if (nibbleMode) WriteRegister(session, PORT_CONTROL, savedControl);
  session.release();
  session.close();
  return answer;
}

bool sendExposureBytes(PortSession& session, std::uint16_t e0, std::uint16_t e1, std::uint16_t e2) {
  if (!SendByte(session, CMD_EXPOSURE_PREFIX)) return false;
  if (!SendByte(session, CMD_EXPOSURE)) {
    showLinkMessage("SetExposureTime err 001");
    return false;
  }
  // After the two prefix bytes, each time goes high byte first, so e0 = 0x0123 sends 0x01 and then
  // 0x23. If the first prefix fails, no message is shown.
  for (std::uint16_t time : {e0, e1, e2}) {
    for (std::uint8_t byte : {static_cast<std::uint8_t>(time >> 8), static_cast<std::uint8_t>(time)}) {
      if (!SendByte(session, byte)) {
        showLinkMessage("SetExposureTime err 002");
        return false;
      }
    }
  }
  return true;
}

// Keeps `keep` bytes after `skip` lead bytes, in every third byte from `component` or
// one after another.
void storeLine(const std::uint8_t* received, int keep, int skip, std::uint8_t* destination, int component) {
  // With a component, byte i lands at 3 x i + component. For example, component 1 writes offsets
  // 1, 4 and 7 and leaves the other two channels untouched.
  const std::uint8_t* kept = received + skip;
  if (component == kComponentWhole) {
    std::copy(kept, kept + keep, destination);
    return;
  }
  for (int i = 0; i < keep; ++i) destination[3 * i + component] = kept[i];
}

bool fifoHoldsData(PortSession& session) {
  // Reads the ECR until its FIFO-empty bit clears, at most kTries times.
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if ((ReadRegister(session, ECP_ECR) & ECR_FIFO_EMPTY) == 0) return true;
  }
  return false;
}

// The ECP line reader keeps its session object for the life of the process.
PortSession& ecpLineSession() {
  static PortSession session;
  return session;
}

bool readEcpLine(std::uint16_t base, std::uint8_t* destination, int keep, int skip, int component) {
  // Waits for ready to clear in byte mode, then sets the ECR to ECP mode and reads skip + keep
  // bytes from the FIFO in one block. It then returns the ECR to byte mode and waits for ready to
  // set on the standard range. The line counts only when the block came back whole and that final
  // wait succeeds.
  PortSession& session = ecpLineSession();
  session.open();
  const std::uint32_t ecp = base + kEcpOffset;
  session.claim(ecp, kPortRegisterCount);
  WriteRegister(session, ECP_ECR, ECR_BYTE_MODE);
  switchClaim(session, base);
  bool lineRead = false;
  if (WaitStatus(session, CTRL_REVERSE, STATUS_READY, 0)) {
    switchClaim(session, ecp);
    WriteRegister(session, ECP_ECR, ECR_ECP_MODE);
    bool filled = fifoHoldsData(session);
    if (filled) {
      PortRequest request(2, static_cast<std::uint32_t>(skip + keep));
      request.addReadBlock(ECP_FIFO);
      request.addEnd();
      // A block that came back short (the port stopped delivering) is no line.
      filled = session.submit(request) && request.word(kRequestStatusOffset) == 0;
      if (filled) storeLine(DataArea(request), keep, skip, destination, component);
    }
    // The ECR goes back to byte mode whether or not the block was read.
    WriteRegister(session, ECP_ECR, ECR_BYTE_MODE);
    switchClaim(session, base);
    lineRead = filled && WaitStatus(session, CTRL_IDLE, STATUS_READY, 1);
  }
  session.release();
  session.close();
  return lineRead;
}

bool readByteModeLine(PortSession& session, std::uint8_t* destination, int keep, int skip, int component) {
  // The whole line is one batch. For example, skip 2 and keep 10 make a 12-byte data area, of
  // which the last 10 bytes are stored.
  PortRequest request(4, static_cast<std::uint32_t>(skip + keep));
  request.addWrite(PORT_CONTROL, CTRL_REVERSE_BUSY);
  request.addReadBlock(PORT_DATA);
  request.addWrite(PORT_CONTROL, CTRL_REVERSE);
  request.addEnd();
  session.submit(request);
  storeLine(DataArea(request), keep, skip, destination, component);
  return WaitStatus(session, CTRL_IDLE, STATUS_READY, 1);
}

bool readNibbleModeLine(PortSession& session, std::uint8_t* destination, int keep, int skip, int component) {
  const int length = skip + keep;
  // Two status readings per byte make the data area 2 x (skip + keep) bytes. The READ and WAIT
  // ahead of the block hold off sampling until ack sets.
  PortRequest request(6, 2 * static_cast<std::uint32_t>(length));
  request.addWrite(PORT_CONTROL, CTRL_REVERSE_BUSY);
  request.addRead(PORT_STATUS);
  request.addWait(STATUS_ACK, 1);
  request.addReadBlock(PORT_STATUS);
  request.addWrite(PORT_CONTROL, CTRL_REVERSE);
  request.addEnd();
  session.submit(request);
  const std::uint8_t* readings = DataArea(request);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  for (int j = 0; j < length; ++j) {
    // Reading 2j supplies the high nibble and reading 2j + 1 the low nibble.
    bytes[j] = static_cast<std::uint8_t>(nibbleFromStatus(readings[2 * j]) << 4 | nibbleFromStatus(readings[2 * j + 1]));
  }
  storeLine(bytes.data(), keep, skip, destination, component);
  return WaitStatus(session, CTRL_IDLE, STATUS_READY, 1);
}

bool readPortLine(std::uint16_t base, InterfaceMode mode, std::uint8_t* destination, int keep, int skip,
                  int component) {
  ClaimedPort port(base);
  if (!WaitStatus(port.session(), CTRL_REVERSE, STATUS_READY, 0)) return false;
  // ReadComponentLine sends only Spp and Lpt here: Spp reads the line in byte mode and Lpt in
  // nibble mode.
  return mode == InterfaceMode::Spp ? readByteModeLine(port.session(), destination, keep, skip, component)
                                    : readNibbleModeLine(port.session(), destination, keep, skip, component);
}

}  // namespace

void AttentionPulse(PortSession& session) {
  // The two attention values and the return to idle go out as one submission.
  PortRequest request(3, 0);
  request.addWrite(PORT_CONTROL, CTRL_ATTENTION_1);
  request.addWrite(PORT_CONTROL, CTRL_ATTENTION_2);
  request.addWrite(PORT_CONTROL, CTRL_IDLE);
  session.submit(request);
}

bool WaitStatus(PortSession& session, std::uint8_t control, std::uint8_t mask, int level) {
  // Each try rewrites the control register before the service polls status up to kStatusWaitPolls
  // times. The wait therefore gives up after at most 100 x 2000 status reads.
  for (int attempt = 0; attempt < kTries; ++attempt) {
    WriteRegister(session, PORT_CONTROL, control);
    if (statusReached(session, mask, level)) return true;
  }
  return false;
}

bool SendByte(PortSession& session, std::uint8_t byte) {
  PortRequest request(2, 0);
  // Puts the byte on the data lines under forward control, then strobes. Busy must clear under the
  // strobe control and set again under forward control.
  request.addWrite(PORT_CONTROL, CTRL_FORWARD);
  request.addWrite(PORT_DATA, byte);
  session.submit(request);
  return WaitStatus(session, CTRL_STROBE, STATUS_BUSY, 0) && WaitStatus(session, CTRL_FORWARD, STATUS_BUSY, 1);
}

std::uint16_t ReverseCommand_LPT(std::uint16_t base, std::uint8_t number, InterfaceMode mode) {
  return failingOnNoMemory<std::uint16_t>(0, [&] { return reverseCommand(base, number, mode); });
}

std::uint16_t FindScannerPort() {
  ScannerCaches& found = caches();
  if (found.port != 0) return found.port;
  // Each base is tried in nibble mode and then in byte mode. Only a base that answers with the
  // identifier is cached, so a failed search runs again on the next call.
  for (std::uint16_t base : kPortBases) {
    if (ReverseCommand_LPT(base, REG_IDENT, InterfaceMode::Unknown) == SCANNER_IDENT ||
        ReverseCommand_LPT(base, REG_IDENT, InterfaceMode::Spp) == SCANNER_IDENT) {
      found.port = base;
      return base;
    }
  }
  return 0;
}

InterfaceMode GetInterfaceMode(std::uint16_t base) {
  ScannerCaches& found = caches();
  if (found.mode != InterfaceMode::Unknown) return found.mode;
  // If Spp answers, an ECP probe decides between Ecp and Spp; otherwise Lpt is tried. If neither
  // answers, Unknown is returned and nothing is cached.
  if (ReverseCommand_LPT(base, REG_IDENT, InterfaceMode::Spp) == SCANNER_IDENT) {
    found.mode = ProbeEcp(base) ? InterfaceMode::Ecp : InterfaceMode::Spp;
  } else if (ReverseCommand_LPT(base, REG_IDENT, InterfaceMode::Lpt) == SCANNER_IDENT) {
    found.mode = InterfaceMode::Lpt;
  }
  return found.mode;
}

bool ProbeEcp(std::uint16_t base) {
  // Saves data, status and control, checks the ECR on the ECP range, and writes the saved values
  // back. An ECR counts as present when writing ECR_PROBE reads back as ECR_BYTE_MODE, and the
  // ECR's original value is restored either way.
  return failingOnNoMemory(false, [&] {
    ClaimedPort port(base);
    PortSession& session = port.session();
    std::uint32_t data = 0;
    std::uint32_t status = 0;
    std::uint32_t control = 0;
    PortRequest save(3, 0);
    save.addRead(PORT_DATA, &data);
    save.addRead(PORT_STATUS, &status);
    save.addRead(PORT_CONTROL, &control);
    session.submit(save);

    switchClaim(session, base + kEcpOffset);
    const std::uint8_t found = ReadRegister(session, ECP_ECR);
    bool ecp = false;
    // A port without an ECR reads all ones or all zeros there.
    if (found != 0xFF && found != 0) {
      WriteRegister(session, ECP_ECR, ECR_PROBE);
      ecp = ReadRegister(session, ECP_ECR) == ECR_BYTE_MODE;
      WriteRegister(session, ECP_ECR, found);
    }

    switchClaim(session, base);
    PortRequest restore(3, 0);
    restore.addWrite(PORT_DATA, data);
    restore.addWrite(PORT_STATUS, status);
    restore.addWrite(PORT_CONTROL, control);
    session.submit(restore);
    return ecp;
  });
}

void ResetScannerCaches() { caches() = ScannerCaches{}; }

bool SetExposureTime(std::uint16_t base, std::uint16_t e0, std::uint16_t e1, std::uint16_t e2) {
  return failingOnNoMemory(false, [&] {
    ClaimedPort port(base);
    PortSession& session = port.session();
    // Control is saved before the pulse and restored afterwards, whether or not the bytes were
    // accepted.
    const std::uint8_t savedControl = ReadRegister(session, PORT_CONTROL);
    AttentionPulse(session);
    const bool sent = sendExposureBytes(session, e0, e1, e2);
    WriteRegister(session, PORT_CONTROL, savedControl);
    return sent;
  });
}

std::uint8_t IoParameterByte(const TransferParams& params) {
  // The base value comes from the pixel kind, with one-bit scaling the halftone number and the
  // cast truncating it to 8 bits. The high-resolution flag and, for Ecp and Spp only, the
  // byte-mode flag are then or-ed in.
  std::uint8_t parameter = 0;
  switch (params.kind) {
    case PixelKind::Colour:
      parameter = PARAM_COLOUR;
      break;
    case PixelKind::Gray:
      parameter = PARAM_GRAY;
      break;
    case PixelKind::OneBit:
      parameter = static_cast<std::uint8_t>(params.halftone * PARAM_HALFTONE_UNIT);
      break;
  }
  if (params.highResolution) parameter |= PARAM_HIGH_RES;
  if (params.mode == InterfaceMode::Ecp || params.mode == InterfaceMode::Spp) parameter |= PARAM_BYTE_MODE;
  return parameter;
}

bool SetIOParam(const TransferParams& params) {
  // A failure inside still reaches the pause below, because failingOnNoMemory returns false
  // instead of leaving the function.
  const bool sent = failingOnNoMemory(false, [&] {
    ClaimedPort port(params.port);
    PortSession& session = port.session();
    const std::uint8_t savedControl = ReadRegister(session, PORT_CONTROL);
    AttentionPulse(session);
    const bool accepted = SendByte(session, IoParameterByte(params));
    WriteRegister(session, PORT_CONTROL, savedControl);
    return accepted;
  });
  // The scanner needs the time to set itself up for the transfer.
  linkClock().pause(kParameterPause);
  return sent;
}

void StartTransfer(std::uint16_t base) {
  // Only an attention pulse on a freshly claimed session; the lambda's true is discarded.
  failingOnNoMemory(false, [&] {
    ClaimedPort port(base);
    AttentionPulse(port.session());
    return true;
  });
}

bool ReadComponentLine(std::uint16_t base, InterfaceMode mode, std::uint8_t* destination, int keep, int skip,
                       int component) {
  // Arguments are checked before any port access. Unknown mode reads nothing and fails.
  if (keep < 0 || skip < 0 || component < 0 || component > kComponentWhole) return false;
  return failingOnNoMemory(false, [&] {
    switch (mode) {
      case InterfaceMode::Ecp:
        return readEcpLine(base, destination, keep, skip, component);
      case InterfaceMode::Spp:
      case InterfaceMode::Lpt:
        return readPortLine(base, mode, destination, keep, skip, component);
      case InterfaceMode::Unknown:
        break;
    }
    return false;
  });
}

void SkipToTop(std::uint16_t base, int distance) {
  constexpr int kScratchBytes = 5;
  // Advances by reading and discarding lines, with lines = distance x 300 / 100, so distance 5
  // reads 15 lines and distance 0 reads none.
  const int lines = distance * 300 / 100;
  if (lines <= 0) return;
  TransferParams params;
  params.port = base;
  params.mode = InterfaceMode::Lpt;
  params.kind = PixelKind::Gray;
  params.highResolution = true;
  params.halftone = 0;
  params.lines = 1;
  params.bytesPerLine = kScratchBytes;
  // The parameters describe a one-line, 5-byte gray transfer in Lpt mode. Each read below asks for
  // 6 bytes, skips 1 and keeps 5 in scratch.
  if (!SetIOParam(params)) {
    showLinkMessage("error set ioparam");
    return;
  }
  std::uint8_t scratch[kScratchBytes];
  for (int line = 0; line < lines; ++line) {
    ReadComponentLine(base, InterfaceMode::Lpt, scratch, kScratchBytes, 1, kComponentWhole);
  }
}

}  // namespace q480x
