/*
 * A fake port device and the scanner model behind it. Each device from factory() shares one
 * FakeScanner, and control() handles attach, claim, release and submit calls. executeSubmit walks
 * a submitted request entry by entry: it routes byte writes and reads to the port or ECP
 * registers, answers waits, and fills block reads with lineByte data. Control-register writes
 * drive the model: a strobe edge takes the data byte, a two-byte read command queues an answer,
 * and an attention sequence discards both. Reverse-mode reads hand out the queued answer as whole
 * bytes or as status nibbles, and public counters record what was seen.
 */
#include "link/fake_scanner.h"

#include <algorithm>
#include <cstring>

namespace q480x::test {

class FakeScannerDevice : public PortDevice {
 public:
  // Devices hold the scanner by shared_ptr, so it outlives every device and all of them count into
  // the same records.
  explicit FakeScannerDevice(std::shared_ptr<FakeScanner> scanner) : scanner_(std::move(scanner)) {}

  bool open(std::string_view name) override {
    ++scanner_->opens;
    // Every attempt is counted, even failing ones; it succeeds only when the setup allows it and
    // the name is exactly kPortDeviceName.
    open_ = scanner_->setup.serviceOpens && name == kPortDeviceName;
    return open_;
  }

  bool control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
               std::uint32_t* returned) override {
    *returned = 0;
    if (!open_) return false;
    auto* answer = static_cast<std::uint8_t*>(out);
    const auto* input = static_cast<const std::uint8_t*>(in);
    switch (code) {
      case IOCTL_PORT_ATTACH: {
        if (outSize < kAttachOutputSize) return false;
        // A nonzero attachAnswer is given to every attach; otherwise ids count up from 1 across
        // all devices of this scanner, since the counter lives in the scanner.
        const std::uint32_t id =
            scanner_->setup.attachAnswer ? scanner_->setup.attachAnswer : scanner_->nextSession_++;
        storeU32(answer, id);
        *returned = kAttachOutputSize;
        return true;
      }
      case IOCTL_PORT_CLAIM: {
        if (inSize != kClaimInputSize || outSize < kClaimOutputSize) return false;
        // The claimed range is read from the input word at byte 12 and kept per device, so later
        // submits on this device go to it.
        range_ = loadU32(input + 12);
        scanner_->claims.push_back(range_);
        std::memset(answer, 0, kClaimOutputSize);
        storeU32(answer + kClaimGrantedOffset, scanner_->setup.claimGranted);
        // Tokens count up from 0x100 across all devices; the reported size comes from the setup,
        // so it can differ from kClaimOutputSize.
        storeU32(answer + kClaimTokenOffset, scanner_->nextToken_++);
        *returned = scanner_->setup.claimReturned;
        return true;
      }
      case IOCTL_PORT_RELEASE:
        // The range is forgotten even when the input size is wrong and the call fails.
        range_ = 0;
        return inSize == kReleaseInputSize;
      case IOCTL_PORT_SUBMIT:
        if (inSize != outSize || inSize < kRequestHeaderSize) return false;
        // The request is executed in the output buffer, so read results land in what the caller
        // gets back; the full size is reported even if execution then fails.
        std::memcpy(answer, input, inSize);
        *returned = outSize;
        return scanner_->executeSubmit(range_, answer, outSize);
      default:
        return false;
    }
  }

  void close() override {
    // Only a close of an open device counts, so a second close or a close after a failed open does
    // not.
    if (open_) ++scanner_->closes;
    open_ = false;
  }

 private:
  std::shared_ptr<FakeScanner> scanner_;
  bool open_ = false;
  std::uint32_t range_ = 0;
};

std::shared_ptr<FakeScanner> FakeScanner::make(FakeScannerSetup setup) {
  auto scanner = std::make_shared<FakeScanner>();
  scanner->setup = setup;
  return scanner;
}

PortDeviceFactory FakeScanner::factory() {
  // shared_from_this needs the scanner to be owned by a shared_ptr, which make() provides.
  std::shared_ptr<FakeScanner> self = shared_from_this();
  return [self] { return std::make_unique<FakeScannerDevice>(self); };
}

bool FakeScanner::executeSubmit(std::uint32_t range, std::uint8_t* request, std::uint32_t size) {
  ++submits;
  const std::uint32_t used = loadU32(request + kRequestUsedOffset);
  const std::uint32_t capacity = loadU32(request + kRequestCapacityOffset);
  const std::uint32_t dataSize = loadU32(request + kRequestDataSizeOffset);
  // Rejects more used entries than slots, and a size that disagrees with the layout implied by
  // capacity and data size.
  if (used > capacity || requestSize(capacity, dataSize) != size) return false;
  // The data area follows all capacity slots, not just the used ones.
  std::uint8_t* area = request + entryOffset(capacity);
  // Noted before any entry runs, so offered holds forward bytes even when the scanner does not
  // take them.
  noteForwardByte(range, request, used);
  for (std::uint32_t entry = 0; entry < used; ++entry) {
    std::uint8_t* at = request + entryOffset(entry);
    const std::uint32_t kind = loadU32(at + kEntryKindOffset);
    const std::uint32_t index = loadU32(at + kEntryIndexOffset);
    const std::uint32_t value = loadU32(at + kEntryValueOffset);
    // Peeks at the kind word of the next entry, which starts one entry size further on.
    const bool waitFollows = entry + 1 < used && loadU32(at + kRequestEntrySize) == REQ_WAIT;
    if (kind == (REQ_WRITE | kByteWidth)) {
      writeRegister(range, index, static_cast<std::uint8_t>(value));
    } else if (kind == (REQ_READ | kByteWidth)) {
      storeU32(at + kEntryValueOffset, readRegister(range, index));
    } else if (kind == (REQ_READ_BLOCK | kByteWidth) && waitFollows) {
      const std::uint8_t* wait = at + kRequestEntrySize;
      const bool met = waitMet(range, loadU32(wait + kEntryIndexOffset), loadU32(wait + kEntryValueOffset));
      storeU32(request + kRequestCountOffset, met ? 1 : kStatusWaitPolls);
      ++entry;
    } else if (kind == (REQ_READ_BLOCK | kByteWidth)) {
      // A plain block read fills the whole data area with one line.
      fillBlock(range, index, area, dataSize);
    } else if (kind == REQ_END) {
      // Entries after the end marker are never looked at.
      break;
    } else if (kind != REQ_WAIT) {
      return false;
    }
  }
  return true;
}

// A forward byte goes out as control 0x06 and the byte, whether or not anyone listens.
void FakeScanner::noteForwardByte(std::uint32_t range, const std::uint8_t* request, std::uint32_t used) {
  const std::uint8_t* first = request + entryOffset(0);
  const std::uint8_t* second = request + entryOffset(1);
  // Only a two-entry request counts: a control write of CTRL_FORWARD, then a data write carrying
  // the byte, on any range.
  if (used == 2 && loadU32(first) == (REQ_WRITE | kByteWidth) && loadU32(first + kEntryIndexOffset) == PORT_CONTROL &&
      loadU32(first + kEntryValueOffset) == CTRL_FORWARD && loadU32(second) == (REQ_WRITE | kByteWidth) &&
      loadU32(second + kEntryIndexOffset) == PORT_DATA) {
    offered.emplace_back(range, static_cast<std::uint8_t>(loadU32(second + kEntryValueOffset)));
  }
}

void FakeScanner::takeCommandByte(std::uint8_t byte) {
  command_.push_back(byte);
  // Only once the second byte arrives after the read prefix does this queue an answer, high byte
  // first; an unknown register answers 0. For example, length 2 with value 0x1023 queues 0x10,
  // then 0x23.
  if (command_.size() == 2 && command_[0] == CMD_READ_PREFIX) {
    const int length = answerLength(command_[1]);
    const auto found = registers.find(command_[1]);
    const std::uint16_t value = found == registers.end() ? 0 : found->second;
    for (int i = length - 1; i >= 0; --i) answer_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    // Resets the nibble phase so the next status read yields the high nibble of the first answer
    // byte.
    nibblePhase_ = 0;
  }
}

void FakeScanner::writeRegister(std::uint32_t range, std::uint32_t index, std::uint8_t value) {
  // ECR writes are kept only with an ECP chip, and are swallowed either way.
  if (setup.base != 0 && range == ecpRange() && index == ECP_ECR) {
    if (setup.ecp) ecr = value;
    return;
  }
  // Without a scanner, or on another range, writes have no effect.
  if (setup.base == 0 || range != setup.base) return;
  if (index == PORT_DATA) data = value;
  if (index == PORT_STATUS) status = value;
  if (index != PORT_CONTROL) return;
  const std::uint8_t previous = control;
  control = value;
  controlHistory_.push_back(value);
  const std::size_t n = controlHistory_.size();
  // Attention 1, attention 2, then idle starts a new command, so any partial command and unread
  // answer are discarded.
  if (n >= 3 && controlHistory_[n - 3] == CTRL_ATTENTION_1 && controlHistory_[n - 2] == CTRL_ATTENTION_2 &&
      controlHistory_[n - 1] == CTRL_IDLE) {
    command_.clear();
    answer_.clear();
  }
  // Only the edge into strobe takes a byte, so repeated strobe writes take nothing more;
  // acceptedBytes caps how many are taken, and strobeTaken_ answers the busy wait.
  if (value == CTRL_STROBE && previous != CTRL_STROBE) {
    strobeTaken_ = setup.acceptedBytes < 0 || static_cast<int>(received.size()) < setup.acceptedBytes;
    if (strobeTaken_) {
      received.push_back(data);
      takeCommandByte(data);
    }
  }
}

std::uint8_t FakeScanner::readRegister(std::uint32_t range, std::uint32_t index) {
  if (setup.base != 0 && range == ecpRange() && index == ECP_ECR) {
    // With no ECP chip the register reads as 0xFF, as if absent.
    if (!setup.ecp) return 0xFF;
    const bool fifoFull = ecr == ECR_ECP_MODE && setup.readyComes;
    // The FIFO-empty bit is clear only in ECP mode with readyComes set, and set in every other
    // case.
    return static_cast<std::uint8_t>((ecr & ~ECR_FIFO_EMPTY) | (fifoFull ? 0 : ECR_FIFO_EMPTY));
  }
  if (setup.base == 0 || range != setup.base) return 0xFF;
  // Reverse mode holds only while the control register equals CTRL_REVERSE_BUSY exactly.
  const bool reverse = control == CTRL_REVERSE_BUSY;
  switch (index) {
    case PORT_DATA:
      if (!reverse) return data;
      if (!setup.byteMode || answer_.empty()) return 0xFF;
      {
        const std::uint8_t byte = answer_.front();
        answer_.pop_front();
        return byte;
      }
    case PORT_STATUS:
      // Each answer byte takes two status reads, high nibble first, and is popped after the low
      // one; 0x10 gives statusForNibble(1), then statusForNibble(0).
      if (!reverse || answer_.empty()) return status;
      if (nibblePhase_ == 0) {
        nibblePhase_ = 1;
        return statusForNibble(answer_.front() >> 4);
      } else {
        nibblePhase_ = 0;
        const std::uint8_t low = answer_.front() & 0x0F;
        answer_.pop_front();
        return statusForNibble(low);
      }
    case PORT_CONTROL:
      return control;
    default:
      return 0xFF;
  }
}

bool FakeScanner::waitMet(std::uint32_t range, std::uint32_t mask, std::uint32_t level) const {
  if (setup.base == 0 || range != setup.base) return false;
  // The busy wait is met exactly when the byte at the last strobe edge was taken.
  if (mask == STATUS_BUSY) return strobeTaken_;
  // A wait for ready to fall is met only if readyComes is set; any other wait on the scanner's
  // port is met.
  if (mask == STATUS_READY && level == 0) return setup.readyComes;
  return true;
}

void FakeScanner::fillBlock(std::uint32_t range, std::uint32_t index, std::uint8_t* area, std::uint32_t size) {
  // The FIFO answers only with an ECP chip, on the ECP range, at the FIFO index, with ECR in ECP
  // mode.
  const bool fifo = setup.ecp && range == ecpRange() && index == ECP_FIFO && ecr == ECR_ECP_MODE;
  const bool port = setup.base != 0 && range == setup.base;
  if (fifo || (port && index == PORT_DATA && setup.byteMode)) {
    for (std::uint32_t j = 0; j < size; ++j) area[j] = lineByte(linesSent, static_cast<int>(j));
  } else if (port && index == PORT_STATUS) {
    // In nibble mode two area bytes carry one line byte, so a 16-byte block holds 8 line bytes.
    for (std::uint32_t j = 0; j < size; ++j) {
      const std::uint8_t byte = lineByte(linesSent, static_cast<int>(j / 2));
      area[j] = statusForNibble(j % 2 == 0 ? byte >> 4 : byte & 0x0F);
    }
  } else {
    // Nothing answers: all 0xFF, and no line is counted.
    std::fill(area, area + size, 0xFF);
    return;
  }
  // Each answered block counts as one line, so the next block carries the next line's bytes;
  // lineByte(0, 2) is 11 and lineByte(1, 0) is 17.
  ++linesSent;
}

}  // namespace q480x::test
