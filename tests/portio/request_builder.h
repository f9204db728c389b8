/*
 * Lays out a port request as one zero-filled byte vector: a header of kHeaderSize bytes, then one
 * kEntrySize slot per Entry, then a data area of dataSize bytes. The small helpers make width-1
 * reads, writes and blocks, plus the wait and end markers. buildRequest writes the entries in
 * order, each as three words. entryValue reads back the third word of an entry, which is where the
 * tests find a read's answer.
 */
#pragma once

// Builds port requests byte by byte for the service's tests, fuzzer and benchmark.

#include <cstdint>
#include <vector>

#include "portio/request.h"

namespace portio::testing {

inline constexpr std::uint32_t kRead1 = kKindRead | 1;
inline constexpr std::uint32_t kWrite1 = kKindWrite | 1;
inline constexpr std::uint32_t kBlock1 = kKindReadBlock | 1;

struct Entry {
  std::uint32_t kind = 0;
  std::uint32_t word4 = 0;  // register index, or the mask of a wait
  std::uint32_t word8 = 0;  // value, or the level of a wait
};

inline Entry read(std::uint32_t index) { return {kRead1, index, 0}; }
inline Entry write(std::uint32_t index, std::uint32_t value) { return {kWrite1, index, value}; }
inline Entry block(std::uint32_t index) { return {kBlock1, index, 0}; }
inline Entry wait(std::uint32_t mask, std::uint32_t level) { return {kKindWait, mask, level}; }
inline Entry end() { return {kKindEnd, 0, 0}; }

inline std::vector<std::uint8_t> buildRequest(std::uint32_t session, const std::vector<Entry>& entries,
                                              std::uint32_t dataSize) {
  // Used and capacity are both set to the number of entries given, so every built entry counts.
  // Tests that need a broken layout overwrite one of these words afterwards.
  const auto capacity = static_cast<std::uint32_t>(entries.size());
  // The vector starts zeroed, so header words not stored below, and the whole data area, read as
  // zero.
  std::vector<std::uint8_t> r(kHeaderSize + kEntrySize * capacity + dataSize, 0);
  storeWord(r, kSessionOffset, session);
  storeWord(r, kFormatOffset, kRequestFormat);
  storeWord(r, kUsedOffset, capacity);
  storeWord(r, kCapacityOffset, capacity);
  storeWord(r, 20, 1);
  storeWord(r, kDataSizeOffset, dataSize);
  // Both data-size words get the same value; the service refuses a request in which they differ.
  storeWord(r, kDataSize2Offset, dataSize);
  for (std::uint32_t i = 0; i < capacity; ++i) {
    const std::size_t at = kHeaderSize + kEntrySize * i;
    storeWord(r, at, entries[i].kind);
    storeWord(r, at + 4, entries[i].word4);
    storeWord(r, at + 8, entries[i].word8);
  }
  return r;
}

inline std::uint32_t entryValue(const std::vector<std::uint8_t>& r, std::uint32_t entry) {
  return loadWord(r, kHeaderSize + kEntrySize * entry + 8);
}

}  // namespace portio::testing
