/*
 * Checks PortRequest's byte layout: the header of a new request, entries of eight 32-bit words in
 * call order with read destinations kept outside the bytes, and refusal of an entry past capacity.
 */
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "link/port_request.h"

namespace q480x {
namespace {

// Reads the 32 bytes of one entry slot as eight words, located by entryOffset.
std::array<std::uint32_t, 8> entryWords(const PortRequest& request, std::uint32_t entry) {
  std::array<std::uint32_t, 8> words{};
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = request.word(entryOffset(entry) + 4 * i);
  return words;
}

TEST(PortRequest, NewRequestHasTheFixedHeaderAndIsZeroElsewhere) {
  PortRequest request(3, 16);
  // 48 header bytes, 32 per entry slot, then the data bytes: 3 slots and 16 bytes give 160.
  ASSERT_EQ(request.size(), 48u + 3 * 32 + 16);
  const std::array<std::uint32_t, 12> header = {0, 0x00030000, 0, 0, 3, 0, 0, 0, 16, 16, 0, 0};
  for (std::size_t i = 0; i < header.size(); ++i) EXPECT_EQ(request.word(4 * i), header[i]) << "header word " << i;
  // Everything past the header is zero until entries are added.
  for (std::size_t at = kRequestHeaderSize; at < request.size(); ++at) EXPECT_EQ(request.bytes()[at], 0) << at;
  // The data area starts after all slots, whether used or not.
  EXPECT_EQ(DataArea(request), request.bytes() + 48 + 3 * 32);
}

TEST(PortRequest, EntriesAreLaidOutWordByWordInOrder) {
  PortRequest request(6, 4);
  std::uint32_t destination = 0;
  // Each add fills the next slot and raises the used count.
  request.addWrite(2, 0x22);
  request.addRead(1, &destination);
  request.addWait(0x40, 1);
  request.addReadBlock(1);
  request.addWrite(2, 0x20);
  request.addEnd();
  const std::array<std::array<std::uint32_t, 8>, 6> expected = {{
      {0xC1, 2, 0x22, 0, 0, 0, 0, 0},
      {0x81, 1, 0, 0, 0, 0, 0, 0},  // the destination stays beside the request
      {0x02, 0x40, 1, 0, 0, 0, 0, 0},
      {0xE1, 1, 0, 0, 0, 0, 0, 0},
      {0xC1, 2, 0x20, 0, 0, 0, 0, 0},
      {0x04, 0, 0, 0, 0, 0, 0, 0},
  }};
  for (std::uint32_t entry = 0; entry < expected.size(); ++entry) {
    EXPECT_EQ(entryWords(request, entry), expected[entry]) << "entry " << entry;
  }
  EXPECT_EQ(request.word(kRequestUsedOffset), 6u);
  // The destination pointer lives beside the request, not in its bytes; an entry without one gives
  // nullptr.
  EXPECT_EQ(request.destination(1), &destination);
  EXPECT_EQ(request.destination(0), nullptr);
  // The bytes are little-endian on the wire.
  EXPECT_EQ(request.bytes()[48], 0xC1);
  // The value word is the third word of the entry, and its low byte comes first.
  EXPECT_EQ(request.bytes()[48 + 8], 0x22);
}

TEST(PortRequest, AnEntryPastTheCapacityIsRefused) {
  PortRequest request(1, 0);
  request.addWrite(2, 4);
  // With capacity 1, the second add throws logic_error and the used count stays at 1.
  EXPECT_THROW(request.addRead(0), std::logic_error);
  EXPECT_EQ(request.used(), 1u);
}

}  // namespace
}  // namespace q480x
