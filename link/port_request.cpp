/*
 * Builds a PortRequest inside its byte buffer. The constructor writes the fixed header words, and
 * each add call appends one 32-byte entry through appendEntry. appendEntry raises the used count
 * both in the member and in the header word. Read destinations live in a separate vector indexed
 * by entry, so the buffer itself never holds an address.
 */
#include "link/port_request.h"

#include <stdexcept>

namespace q480x {

PortRequest::PortRequest(std::uint32_t capacity, std::uint32_t dataSize)
    : capacity_(capacity), dataSize_(dataSize), buffer_(requestSize(capacity, dataSize), 0), destinations_(capacity, nullptr) {
  setWord(kRequestFormatOffset, kRequestFormat);
  setWord(kRequestCapacityOffset, capacity);
  setWord(kRequestDataSizeOffset, dataSize);
  setWord(kRequestDataSize2Offset, dataSize);
}

std::uint8_t* PortRequest::appendEntry(std::uint32_t kind) {
  // The new entry's index is taken before used_ grows. For example, with two entries filled, the
  // third is written at 48 + 32 x 2 = 112 and used becomes 3.
  const std::uint32_t entry = used_;
  // The shapes are fixed; running past the capacity is a fault in the module.
  if (entry >= capacity_) throw std::logic_error("port request full");
  setWord(kRequestUsedOffset, ++used_);
  std::uint8_t* at = buffer_.data() + entryOffset(entry);
  storeU32(at + kEntryKindOffset, kind);
  return at;
}

void PortRequest::addRead(std::uint32_t index, std::uint32_t* destination) {
  storeU32(appendEntry(REQ_READ | kByteWidth) + kEntryIndexOffset, index);
  // used_ - 1 is the entry that appendEntry has just filled.
  destinations_[used_ - 1] = destination;
}

void PortRequest::addWrite(std::uint32_t index, std::uint32_t value) {
  std::uint8_t* at = appendEntry(REQ_WRITE | kByteWidth);
  storeU32(at + kEntryIndexOffset, index);
  storeU32(at + kEntryValueOffset, value);
}

void PortRequest::addReadBlock(std::uint32_t index) {
  storeU32(appendEntry(REQ_READ_BLOCK | kByteWidth) + kEntryIndexOffset, index);
}

void PortRequest::addWait(std::uint32_t mask, std::uint32_t level) {
  std::uint8_t* at = appendEntry(REQ_WAIT);
  storeU32(at + kEntryIndexOffset, mask);
  storeU32(at + kEntryValueOffset, level);
}

void PortRequest::addEnd() { appendEntry(REQ_END); }

// The data area starts after every allocated entry, not after the used ones, so its position does
// not depend on how many entries were added.
std::uint8_t* DataArea(PortRequest& request) { return request.bytes() + entryOffset(request.capacity()); }

const std::uint8_t* DataArea(const PortRequest& request) {
  return request.bytes() + entryOffset(request.capacity());
}

}  // namespace q480x
