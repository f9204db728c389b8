/*
 * Emulates a scanner behind a parallel port at the level of single register reads and writes. read
 * and write route absolute addresses to the data, status and control registers, and on ECP
 * hardware to the FIFO and ECR. Control writes drive the rest: an attention pulse resets the
 * exchange, strobe edges in forward mode feed bytes to receive(), and host-busy edges in reverse
 * hand out queued answer nibbles or start a sensor line. receive() sets transfer parameters, runs
 * register commands or stores exposures. finishLine() moves through colour components and the
 * sheet position, the sheet is loaded on first use, and one instance per process sits behind a
 * mutex.
 */
#include "sim/virtual_scanner.h"

#include <cstdio>
#include <mutex>
#include <string_view>

#include "sim/sample_sheet.h"
#include "sim/scanner_registers.h"

namespace sim {

namespace {

constexpr std::uint16_t kStatusOffset = 1;
constexpr std::uint16_t kControlOffset = 2;
constexpr std::uint16_t kFifoOffset = kEcpRegisterOffset;
constexpr std::uint16_t kEcrOffset = kEcpRegisterOffset + 2;
// claimable() checks for overlap against three registers at the base and three more at base +
// kEcpRegisterOffset.
constexpr std::uint16_t kScannerRegisters = 3;

// Returned for every address or state in which nothing drives the lines.
constexpr std::uint8_t kFloatingBus = 0xFF;
// Nothing on the cable: every status line pulled high, which the port shows with the
// inverted busy bit clear.
constexpr std::uint8_t kNoDeviceStatus = 0x7F;
// Bits 0 to 2 are set in every status value built in this file.
constexpr std::uint8_t kUnusedStatusBits = 0x07;
constexpr std::uint8_t kStatusSelect = 0x10;
constexpr std::uint8_t kStatusNoError = 0x08;

constexpr std::uint8_t kControlStrobe = 0x01;
constexpr std::uint8_t kControlHostBusy = 0x02;
constexpr std::uint8_t kControlReverse = 0x20;

constexpr std::uint8_t kEcrModeMask = 0xE0;
constexpr std::uint8_t kEcrModeByte = 0x20;
constexpr std::uint8_t kEcrModeEcp = 0x60;
// The low two ECR bits are not stored; readEcr() rebuilds the FIFO-empty bit from the streaming
// state.
constexpr std::uint8_t kEcrWritable = 0xFC;

// writeControl() shifts each written value into a three-entry window and compares it with this, so
// the pulse is recognised whatever was written before it.
constexpr std::array<std::uint8_t, 3> kAttentionPulse = {kControlAttention1, kControlAttention2, kControlIdle};
// Prefix, command and six exposure bytes; receive() drops any further byte until an attention
// clears the exchange.
constexpr std::size_t kExposureExchangeLength = 8;

constexpr std::uint8_t kClassQ480 = 0x20;
constexpr std::uint8_t kClassQ480XA = 0x30;

// Both ranges are half-open. For example, base 0x378 with count 3 overlaps 0x37A with count 1, but
// 0x37B with count 1 only touches it and does not overlap. Summing in 32 bits keeps 16-bit
// addresses from wrapping.
bool overlaps(std::uint32_t aBase, std::uint32_t aCount, std::uint32_t bBase, std::uint32_t bCount) {
  return aBase < bBase + bCount && bBase < aBase + aCount;
}

// The virtual scanner's other program holds the printer port of the scanner's base.
std::string_view printerPortName(std::uint16_t base) {
  const platform::ParallelPort* port = platform::parallelPortAt(base);
  // A base matching no listed port falls back to the first listed printer port.
  return port ? port->name : platform::kParallelPorts.front().name;
}

std::shared_ptr<const Sheet> sharedSampleSheet() {
  // Built once on first call and shared by every scanner that uses the sample sheet, so replacing
  // the process scanner does not rebuild it.
  static const std::shared_ptr<const Sheet> sheet = std::make_shared<const Sheet>(sampleSheet());
  return sheet;
}

}  // namespace

VirtualScanner::VirtualScanner(Config config) : config_(std::move(config)) {
  // With NoScanner the scanner is detached from the start, so data reads float and status reads
  // show no device.
  attached_ = config_.fault != Fault::NoScanner;
  sheetsWaiting_ = config_.fault == Fault::NoPaper ? 0 : config_.sheets;
  // With PortBusy the scanner holds the printer-port lock itself, which makes claimable() refuse
  // overlapping ranges.
  if (config_.fault == Fault::PortBusy) otherProgram_.claim(printerPortName(config_.base));
  // Draws in the first sheet when the feeder holds any; with NoPaper it holds none.
  feedNext();
}

// ---- registers -------------------------------------------------------------------

std::uint8_t VirtualScanner::read(std::uint16_t port) {
  const std::uint16_t base = config_.base;
  if (port == base) return readData();
  if (port == base + kStatusOffset) return readStatus();
  // The control register reads back the last value written to it.
  if (port == base + kControlOffset) return control_;
  // The FIFO and ECR exist only on ECP hardware; other ports read them as floating.
  if (hasEcpChip()) {
    if (port == base + kFifoOffset) return readFifo();
    if (port == base + kEcrOffset) return readEcr();
  }
  return kFloatingBus;
}

// Writes to the status register and the FIFO are ignored. A write to the base only latches the
// value and does not send it; a strobe edge in writeControl() does that.
void VirtualScanner::write(std::uint16_t port, std::uint8_t value) {
  const std::uint16_t base = config_.base;
  if (port == base) {
    dataLatch_ = value;
  } else if (port == base + kControlOffset) {
    writeControl(value);
  } else if (hasEcpChip() && port == base + kEcrOffset) {
    writeEcr(value);
  }
}

bool VirtualScanner::claimable(std::uint16_t base, std::uint32_t count) const {
  if (config_.fault != Fault::PortBusy) return true;
  return !overlaps(base, count, config_.base, kScannerRegisters) &&
         !overlaps(base, count, config_.base + kEcpRegisterOffset, kScannerRegisters);
}

std::uint8_t VirtualScanner::readData() {
  // Outside reverse, or on a port that cannot turn its lines around, the host reads back its own
  // latch.
  if (!portReadsLines()) return dataLatch_;
  if (!attached_) return kFloatingBus;
  // While ack is low the whole answer byte is on the data lines, and reading it does not consume
  // it.
  if (ackLow_) return answer_.front();
  if (streaming_ && byteModeAllowed()) return nextLineByte();
  return kFloatingBus;
}

std::uint8_t VirtualScanner::readStatus() {
  if (!attached_) return kNoDeviceStatus;
  if (ackLow_) return answerNibbleStatus();
  if (streaming_) return streamStatus();
  // Status reads are the only caller of readyLow(), so idle status reads count down the ready
  // latency.
  return idleStatus(readyLow());
}

std::uint8_t VirtualScanner::readEcr() const {
  // The FIFO-empty bit reads 0 only while ECP streaming has bytes left in the line.
  const bool holdsData = ecpStreaming() && byteCursor_ < line_.size();
  return static_cast<std::uint8_t>((ecr_ & kEcrWritable) | (holdsData ? 0 : kEcrFifoEmpty));
}

std::uint8_t VirtualScanner::readFifo() { return ecpStreaming() ? nextLineByte() : kFloatingBus; }

void VirtualScanner::writeControl(std::uint8_t value) {
  const std::uint8_t before = control_;
  control_ = value;
  recentControl_ = {recentControl_[1], recentControl_[2], value};
  // The attention check runs before the attached check, so the pulse resets state even with the
  // cable pulled.
  if (recentControl_ == kAttentionPulse) {
    attention();
    return;
  }
  if (!attached_) return;
  const bool wasReverse = before & kControlReverse;
  if (!(value & kControlReverse)) {
    // Leaving reverse first releases a shown answer byte or ends the line, and only then are
    // strobe edges looked at.
    if (wasReverse) leaveReverse();
    forwardEdges(before, value);
    return;
  }
  const bool asking = value & kControlHostBusy;
  // A write that enters reverse with host busy already set counts as a new request, because
  // wasAsking needs reverse to have been set before the write.
  const bool wasAsking = wasReverse && (before & kControlHostBusy);
  if (asking && !wasAsking) hostAsks();
  if (!asking && wasAsking) hostTook();
}

void VirtualScanner::writeEcr(std::uint8_t value) {
  ecr_ = value & kEcrWritable;
  // Switching to ECP mode starts a ready line at once, with no host-busy edge.
  if (ecpMode() && !streaming_ && answer_.empty() && lineReady()) startLine();
}

bool VirtualScanner::reverse() const { return control_ & kControlReverse; }

// Whether reading the data register shows what the scanner drives: only in reverse,
// and only on ports that can turn their data lines around.
bool VirtualScanner::portReadsLines() const {
  if (!reverse()) return false;
  switch (config_.hardware) {
    case PortHardware::Bidirectional:
      return true;
    case PortHardware::Ecp:
      // An ECP port reads its lines only in byte or ECP mode; any other hardware type never does.
      return (ecr_ & kEcrModeMask) == kEcrModeByte || (ecr_ & kEcrModeMask) == kEcrModeEcp;
    default:
      return false;
  }
}

bool VirtualScanner::ecpMode() const { return hasEcpChip() && (ecr_ & kEcrModeMask) == kEcrModeEcp; }

bool VirtualScanner::ecpStreaming() const {
  return streaming_ && ecpMode() && portReadsLines() && byteModeAllowed();
}

bool VirtualScanner::byteModeAllowed() const { return transfer_.parameters & kParamByteMode; }

// ---- forward bytes and exchanges -------------------------------------------------

void VirtualScanner::attention() {
  // Drops the pending exchange and answer but keeps the transfer parameters and exposures. An
  // unfinished line counts as sent.
  beforeTentative_.reset();
  exchange_.clear();
  answer_.clear();
  answerNibble_ = 0;
  ackLow_ = false;
  busy_ = false;
  if (streaming_) finishLine();
}

void VirtualScanner::forwardEdges(std::uint8_t before, std::uint8_t now) {
  const bool strobeBefore = before & kControlStrobe;
  const bool strobeNow = now & kControlStrobe;
  // The rising strobe latches the byte. The falling strobe delivers it only if busy was raised, so
  // a fall without a rise, or after an attention, delivers nothing.
  if (!strobeBefore && strobeNow) {
    strobed_ = dataLatch_;
    busy_ = true;
  } else if (strobeBefore && !strobeNow && busy_) {
    busy_ = false;
    receive(strobed_);
  }
}

void VirtualScanner::receive(std::uint8_t byte) {
  if (exchange_.size() >= kExposureExchangeLength) return;
  exchange_.push_back(byte);
  const std::uint8_t first = exchange_.front();
  // Example: 0x40 then a register number. The first byte saves the old transfer and sets 0x40 as
  // the parameters; the second byte restores the saved transfer and runs command().
  if (exchange_.size() == 1) {
    // A lone prefix is also a valid parameter byte; it counts as one unless a second
    // byte follows.
    if (byte == kReadPrefix || byte == kExposurePrefix) beforeTentative_ = transfer_;
    setTransfer(byte);
    return;
  }
  const bool prefixed = beforeTentative_.has_value();
  if (exchange_.size() == 2 && prefixed) {
    // After 0x00 0x85 the old transfer is restored and no command runs, because the exposure bytes
    // are still to come.
    if (first == kReadPrefix || byte == kExposureCommand) {
      transfer_ = *beforeTentative_;
      beforeTentative_.reset();
      if (first == kReadPrefix) command(byte);
    }
    return;
  }
  // Exposures are stored only when the eighth byte arrives. For example, bytes 0x01 0x2C give 300
  // for that component.
  if (first == kExposurePrefix && exchange_[1] == kExposureCommand && exchange_.size() == kExposureExchangeLength) {
    for (std::size_t c = 0; c < 3; ++c) {
      exposure_[c] = static_cast<std::uint16_t>(exchange_[2 + 2 * c] << 8 | exchange_[3 + 2 * c]);
    }
  }
}

void VirtualScanner::setTransfer(std::uint8_t parameters) {
  // Resetting the Transfer restarts colour at blue and makes the next line wait kReadyLatency
  // ready-counting status reads.
  transfer_ = Transfer{};
  transfer_.set = true;
  transfer_.parameters = parameters;
}

void VirtualScanner::command(std::uint8_t number) {
  switch (number) {
    case kRegisterPaper:
      answerWith({static_cast<std::uint8_t>(paperPresent() ? kPaperReady : 0)});
      break;
    case kRegisterClass:
      answerWith({config_.firmware >> 8 == kModelQ480 ? kClassQ480 : kClassQ480XA});
      break;
    case kRegisterIdent:
      answerWith({kIdentification >> 8, kIdentification & 0xFF});
      break;
    case kRegisterFirmware:
      answerWith({static_cast<std::uint8_t>(config_.firmware >> 8), static_cast<std::uint8_t>(config_.firmware)});
      break;
    case kCommandEject:
      eject();
      break;
    // An unknown number leaves no answer, so the ready line does not drop for it.
    default:
      break;
  }
}

void VirtualScanner::answerWith(std::initializer_list<std::uint8_t> bytes) {
  // Any unread answer is replaced, and nibble counting starts again at the high nibble.
  answer_.assign(bytes);
  answerNibble_ = 0;
  ackLow_ = false;
}

// ---- the reverse channel ---------------------------------------------------------

void VirtualScanner::hostAsks() {
  // A waiting answer takes priority over starting a line.
  if (!answer_.empty()) {
    ackLow_ = true;
  } else if (!streaming_ && lineReady()) {
    startLine();
  }
}

void VirtualScanner::hostTook() {
  if (!ackLow_) return;
  ackLow_ = false;
  // Counts each nibble handed over: 0 shows the high nibble, and any higher count shows the low
  // nibble.
  ++answerNibble_;
}

void VirtualScanner::leaveReverse() {
  // The front byte is consumed only if at least one of its nibbles was shown. Going back to
  // forward without asking leaves the answer queued.
  if (!answer_.empty() && (ackLow_ || answerNibble_ > 0)) {
    answer_.pop_front();
    answerNibble_ = 0;
    ackLow_ = false;
  }
  if (streaming_) finishLine();
}

std::uint8_t VirtualScanner::idleStatus(bool readyLow) const {
  return static_cast<std::uint8_t>(kUnusedStatusBits | kStatusNoError | kStatusSelect | kStatusAck |
                                   (busy_ ? 0 : kStatusBusyLine) | (readyLow ? 0 : kStatusReady));
}

std::uint8_t VirtualScanner::answerNibbleStatus() const {
  const std::uint8_t byte = answer_.front();
  const std::uint8_t nibble = answerNibble_ == 0 ? byte >> 4 : byte & 0x0F;
  return static_cast<std::uint8_t>(kUnusedStatusBits | statusShowingNibble(nibble));
}

// Nibble readings of the line being sent: one with ack low, one with ack high, then
// two a byte with ack high.
std::uint8_t VirtualScanner::streamStatus() {
  const std::size_t reading = statusReads_++;
  // Trace: read 0 has ack low, read 1 has ack high, read 2 shows byte 0's high nibble, read 3 its
  // low nibble, and read 4 byte 1's high nibble. Past the line's end, reads show idle status with
  // ready low.
  if (reading == 0) return static_cast<std::uint8_t>(idleStatus(true) & ~kStatusAck);
  if (reading == 1) return idleStatus(true);
  const std::size_t nibbleIndex = reading - 2;
  const std::size_t byteIndex = nibbleIndex / 2;
  if (byteIndex >= line_.size()) return idleStatus(true);
  const std::uint8_t byte = line_[byteIndex];
  const std::uint8_t nibble = nibbleIndex % 2 == 0 ? byte >> 4 : byte & 0x0F;
  return static_cast<std::uint8_t>(kUnusedStatusBits | kStatusAck | statusShowingNibble(nibble));
}

bool VirtualScanner::readyLow() {
  if (!reverse()) return false;
  // A waiting answer holds ready low with no latency.
  if (!answer_.empty()) return true;
  if (!lineAvailable()) return false;
  // The countdown only runs while a line is available. With readyIn 3, the first three such reads
  // show ready high and the fourth shows it low.
  if (transfer_.readyIn > 0) {
    --transfer_.readyIn;
    return false;
  }
  return true;
}

// ---- lines and the sheet ---------------------------------------------------------

bool VirtualScanner::lineAvailable() {
  // Checking has side effects: CablePulled detaches the scanner once the sheet reaches faultRow,
  // and Jam sets jammed_ there unless an eject has already cleared a jam.
  if (!attached_ || !transfer_.set || config_.fault == Fault::ReadyNeverComes) return false;
  if (!sheetUnderSensor()) return false;
  if (config_.fault == Fault::CablePulled && sheetRow() >= config_.faultRow) {
    attached_ = false;
    return false;
  }
  if (config_.fault == Fault::Jam && !jamCleared_ && sheetRow() >= config_.faultRow) jammed_ = true;
  return !jammed_;
}

void VirtualScanner::startLine() {
  // Both callers check lineReady() first, and that requires a sheet, so sheet() is not null here.
  line_ = sensor_.line(*sheet(), lineSpec());
  byteCursor_ = 0;
  statusReads_ = 0;
  streaming_ = true;
}

std::uint8_t VirtualScanner::nextLineByte() {
  return byteCursor_ < line_.size() ? line_[byteCursor_++] : kFloatingBus;
}

void VirtualScanner::finishLine() {
  streaming_ = false;
  line_.clear();
  ++linesSent_;
  // The spec is taken before the component advances, so it describes the line just sent.
  const LineSpec spec = lineSpec();
  const bool scanLineDone = spec.kind != PixelKind::Colour || transfer_.component == 2;
  transfer_.component = (transfer_.component + 1) % 3;
  transfer_.readyIn = kReadyLatency;
  // In colour only the red line (component 2) completes a scan line, so blue, green, red moves the
  // sheet once. Gray and one-bit lines each move it. The move is 1 row at high resolution and 2
  // rows otherwise.
  if (scanLineDone) {
    transfer_.component = 0;
    position_ += spec.highResolution ? 1 : 2;
  }
}

LineSpec VirtualScanner::lineSpec() const {
  const std::uint8_t p = transfer_.parameters;
  LineSpec spec;
  spec.kind = p & kParamColour ? PixelKind::Colour : p & kParamGray ? PixelKind::Gray : PixelKind::OneBit;
  spec.highResolution = p & kParamHighResolution;
  // Two halftone bits are taken from the position given by kParamHalftoneUnit.
  spec.halftone = (p / kParamHalftoneUnit) & 0x03;
  constexpr std::array<Colour, 3> kComponentOrder = {Colour::Blue, Colour::Green, Colour::Red};
  spec.component = kComponentOrder[static_cast<std::size_t>(transfer_.component)];
  spec.row = sheetRow();
  spec.exposure = exposure_;
  return spec;
}

std::optional<std::uint8_t> VirtualScanner::transferParameters() const {
  if (!transfer_.set) return std::nullopt;
  return transfer_.parameters;
}

const Sheet* VirtualScanner::sheet() {
  // The result is cached, and so is a failure, so a bad file is reported once and then reads as no
  // sheet.
  if (sheet_ || sheetFailed_) return sheet_.get();
  // The order is: a sheet in the config, then the sample sheet for an empty path, the letter page
  // for "white", and otherwise a BMP file.
  if (config_.sheet) {
    sheet_ = config_.sheet;
  } else if (config_.sheetFile.empty()) {
    sheet_ = sharedSampleSheet();
  } else if (config_.sheetFile == "white") {
    sheet_ = std::make_shared<const Sheet>(whiteSheet());
  } else {
    std::string error;
    if (std::optional<Sheet> loaded = loadBmp(config_.sheetFile, error)) {
      sheet_ = std::make_shared<const Sheet>(std::move(*loaded));
    } else {
      std::fprintf(stderr, "q480x virtual scanner: no sheet: %s\n", error.c_str());
    }
  }
  // A sheet with no pixels counts as no sheet.
  if (!sheet_ || sheet_->empty()) {
    sheet_.reset();
    sheetFailed_ = true;
  }
  return sheet_.get();
}

bool VirtualScanner::sheetUnderSensor() {
  if (!sheetIn_) return false;
  const Sheet* s = sheet();
  // The sheet's last row is read whole once the trailing blue row has passed it.
  return s && sheetRow() < s->height() + blueRowLag(lineSpec());
}

// A jammed sheet stays in the path until it is ejected.
bool VirtualScanner::paperPresent() { return jammed_ || sheetUnderSensor(); }

void VirtualScanner::feedNext() {
  // A new sheet starts at position 0, which puts its top edge kLeadInRows rows before the sensor
  // (sheetRow -6).
  if (sheetIn_ || sheetsWaiting_ <= 0) return;
  --sheetsWaiting_;
  sheetIn_ = true;
  position_ = 0;
}

void VirtualScanner::eject() {
  // jamCleared_ is never reset, so a Jam fault trips at most once per scanner.
  if (jammed_) jamCleared_ = true;
  jammed_ = false;
  sheetIn_ = false;
  // The next sheet's first line waits the full ready latency.
  transfer_.readyIn = kReadyLatency;
  feedNext();
}

void VirtualScanner::insertSheet() {
  ++sheetsWaiting_;
  feedNext();
}

// ---- the process's scanner ---------------------------------------------------------

namespace {

std::mutex& processMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unique_ptr<VirtualScanner>& processInstance() {
  static std::unique_ptr<VirtualScanner> instance;
  return instance;
}

}  // namespace

VirtualScanner& processScanner() {
  // The lock covers creating the instance, made from the environment on first call; calls made
  // through the returned reference are not locked here.
  std::lock_guard guard(processMutex());
  std::unique_ptr<VirtualScanner>& instance = processInstance();
  if (!instance) instance = std::make_unique<VirtualScanner>(configFromEnvironment());
  return *instance;
}

void resetProcessScanner(const Config& config) {
  std::lock_guard guard(processMutex());
  // The previous instance is destroyed when it is replaced.
  processInstance() = std::make_unique<VirtualScanner>(config);
}

}  // namespace sim
