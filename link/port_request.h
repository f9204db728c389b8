#pragma once

// A PortRequest: one batch of register operations for the port I/O service, one
// contiguous little-endian buffer of
//   48 header bytes + 32 bytes per entry x capacity + dataSize bytes of data area,
// zero-filled when created.
//
// Header (u32 words):
//   0 sessionId   copied from the session at submission
//   4 format      kRequestFormat
//   8 reserved    0
//  12 used        entries filled in; the service stops there
//  16 capacity    entries allocated
//  20 submitted   1 once submitted
//  24 status      written by the service: 1 when a wait gave up or a block came back
//                 short; the module reads it after an ECP block
//  28 count       written by the service: reads a wait used (see kStatusWaitPolls)
//  32 dataSize    size of the data area
//  36 dataSize2   the same value again
//  40, 44         reserved, 0
//
// Entry (32 bytes, u32 words; words not listed are 0):
//   REQ_READ | width        0 kind, 4 register index, 8 value read (written by the service)
//   REQ_WRITE | width       0 kind, 4 register index, 8 value to write
//   REQ_READ_BLOCK | width  0 kind, 4 register index
//   REQ_WAIT                0 kind, 4 status mask, 8 level (0 or 1)
//   REQ_END                 0 kind
// Word 12 of a read once held a destination address in the module; addresses do not
// fit 32 bits here, so the module keeps destinations beside the request and the word
// stays 0. Width is always 1.
//
// Register indexes count from the base of the range most recently claimed in the
// session: with base B and 3 registers, 0 is data, 1 status, 2 control; with
// B + 0x400, 0 is the ECP data FIFO and 2 the extended control register.
//
// The shapes the module submits (entries in order; all widths 1):
//   control sequence   WRITE control x n                                  dataSize 0
//   forward byte       WRITE control 0x06, WRITE data byte                 dataSize 0
//   single read        READ index                                         dataSize 0
//   register save      READ data, READ status, READ control               dataSize 0
//   register restore   WRITE data, WRITE status, WRITE control            dataSize 0
//   status wait        READ_BLOCK status, WAIT mask level, END            dataSize 2000
//       the service reads status into the data area until (status AND mask) is 0
//       (level 0) or mask (level 1), at most kStatusWaitPolls times, and stores in
//       count the reads it used: count < kStatusWaitPolls exactly when the condition
//       was reached before it gave up.
//   ECP line           READ_BLOCK FIFO, END                               dataSize n
//       the data area receives n bytes read from the FIFO, in order.
//   byte-mode line     WRITE control 0x22, READ_BLOCK data, WRITE control 0x20, END
//                                                                          dataSize n
//       the data area receives n bytes read from the data register, in order.
//   nibble-mode line   WRITE control 0x22, READ status, WAIT 0x40 level 1,
//                      READ_BLOCK status, WRITE control 0x20, END         dataSize 2n
//       the data area receives 2n status readings, two per byte (high nibble first).
// Control sequences, forward bytes and single reads carry no END; `used` tells
// where the entries end.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace q480x {

inline constexpr std::uint32_t kRequestFormat = 0x00030000;
inline constexpr std::size_t kRequestHeaderSize = 48;
inline constexpr std::size_t kRequestEntrySize = 32;

// Header offsets.
inline constexpr std::size_t kRequestSessionIdOffset = 0;
inline constexpr std::size_t kRequestFormatOffset = 4;
inline constexpr std::size_t kRequestUsedOffset = 12;
inline constexpr std::size_t kRequestCapacityOffset = 16;
inline constexpr std::size_t kRequestSubmittedOffset = 20;
inline constexpr std::size_t kRequestStatusOffset = 24;
inline constexpr std::size_t kRequestCountOffset = 28;
inline constexpr std::size_t kRequestDataSizeOffset = 32;
inline constexpr std::size_t kRequestDataSize2Offset = 36;

// Entry offsets, relative to the entry.
inline constexpr std::size_t kEntryKindOffset = 0;
inline constexpr std::size_t kEntryIndexOffset = 4;  // register index, or the mask of a wait
inline constexpr std::size_t kEntryValueOffset = 8;  // value read or written, or the level of a wait
inline constexpr std::size_t kEntryDestinationOffset = 12;

// Entry kinds; the read and write kinds are or-ed with the width in bytes.
inline constexpr std::uint32_t REQ_READ = 0x80;
inline constexpr std::uint32_t REQ_WRITE = 0xC0;
inline constexpr std::uint32_t REQ_READ_BLOCK = 0xE0;
inline constexpr std::uint32_t REQ_WAIT = 0x02;
inline constexpr std::uint32_t REQ_END = 0x04;
inline constexpr std::uint32_t kByteWidth = 1;

// Data area of a status wait: the service polls at most this many times.
inline constexpr std::uint32_t kStatusWaitPolls = 2000;

inline std::uint32_t loadU32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
         std::uint32_t{at[3]} << 24;
}

inline void storeU32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
  at[2] = static_cast<std::uint8_t>(value >> 16);
  at[3] = static_cast<std::uint8_t>(value >> 24);
}

inline std::size_t requestSize(std::uint32_t capacity, std::uint32_t dataSize) {
  return kRequestHeaderSize + kRequestEntrySize * capacity + dataSize;
}

inline std::size_t entryOffset(std::uint32_t entry) { return kRequestHeaderSize + kRequestEntrySize * entry; }

// One request under construction. Entries are appended in order; a read may name a
// destination that Submit fills with the value read.
class PortRequest {
 public:
  PortRequest(std::uint32_t capacity, std::uint32_t dataSize);

  void addRead(std::uint32_t index, std::uint32_t* destination = nullptr);
  void addWrite(std::uint32_t index, std::uint32_t value);
  void addReadBlock(std::uint32_t index);
  void addWait(std::uint32_t mask, std::uint32_t level);
  void addEnd();

  // The shape as built; the service's answer cannot change it.
  std::uint32_t used() const { return used_; }
  std::uint32_t capacity() const { return capacity_; }
  std::uint32_t dataSize() const { return dataSize_; }
  std::uint32_t count() const { return word(kRequestCountOffset); }
  std::uint32_t entryKind(std::uint32_t entry) const { return word(entryOffset(entry) + kEntryKindOffset); }
  std::uint32_t entryValue(std::uint32_t entry) const { return word(entryOffset(entry) + kEntryValueOffset); }
  std::uint32_t* destination(std::uint32_t entry) const { return destinations_[entry]; }

  std::uint8_t* bytes() { return buffer_.data(); }
  const std::uint8_t* bytes() const { return buffer_.data(); }
  std::size_t size() const { return buffer_.size(); }

  std::uint32_t word(std::size_t offset) const { return loadU32(buffer_.data() + offset); }
  void setWord(std::size_t offset, std::uint32_t value) { storeU32(buffer_.data() + offset, value); }

 private:
  std::uint8_t* appendEntry(std::uint32_t kind);

  std::uint32_t capacity_;
  std::uint32_t dataSize_;
  std::uint32_t used_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::vector<std::uint32_t*> destinations_;
};

// The data area: 48 + 32 x capacity bytes into the request.
std::uint8_t* DataArea(PortRequest& request);
const std::uint8_t* DataArea(const PortRequest& request);

}  // namespace q480x
