/*
 * Submits requests made by buildRequest to a service whose fixture bus records each access and
 * answers reads from scripted, then steady, values. The first part is one table of malformed
 * requests. The test expects each one refused with its named Problem before the bus is touched.
 * The second part runs the request shapes that succeed: ordered writes, register save and restore,
 * wider accesses, status waits, and block reads from the FIFO or data register. It also checks how
 * polling and total bus time are bounded.
 */
#include <gtest/gtest.h>

#include "service_fixture.h"

namespace portio::testing {
namespace {

// The fixture's claim starts at 0x378, so entry indexes 0, 1 and 2 land on these three ports, as
// the expected accesses below show.
constexpr std::uint16_t kData = 0x378;
constexpr std::uint16_t kStatus = 0x379;
constexpr std::uint16_t kControl = 0x37A;

// The data area starts after the header and all capacity entry slots, so capacity must match the
// entry count given to buildRequest. For example, it is 3 for block, wait and end.
std::vector<std::uint8_t> dataArea(const std::vector<std::uint8_t>& request, std::uint32_t capacity) {
  return {request.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + kEntrySize * capacity), request.end()};
}

// ---- refused requests ----------------------------------------------------------------

struct BadRequest {
  const char* what;
  Problem problem;
  // Each maker builds on the live session, so the refusal comes from the fault named in what and
  // not from an unknown session.
  std::vector<std::uint8_t> (*make)(std::uint32_t session);
};

// Takes the request by value, overwrites one word of it and returns it, breaking one field of an
// otherwise valid request.
std::vector<std::uint8_t> withWord(std::vector<std::uint8_t> r, std::size_t at, std::uint32_t value) {
  storeWord(r, at, value);
  return r;
}

const BadRequest kBadRequests[] = {
    {"shorter than the header", Problem::TooShort,
     [](std::uint32_t s) {
       // A request with no entries and no data is exactly a header; dropping one byte leaves less
       // than a header.
       auto r = buildRequest(s, {}, 0);
       r.pop_back();
       return r;
     }},
    {"wrong format", Problem::Format,
     [](std::uint32_t s) { return withWord(buildRequest(s, {write(2, 4)}, 0), kFormatOffset, 0x00020000); }},
    {"used above capacity", Problem::Layout,
     [](std::uint32_t s) { return withWord(buildRequest(s, {write(2, 4)}, 0), kUsedOffset, 2); }},
    {"data sizes differ", Problem::Layout,
     [](std::uint32_t s) { return withWord(buildRequest(s, {block(1), end()}, 8), kDataSize2Offset, 9); }},
    {"entries overrun the buffer", Problem::Layout,
     [](std::uint32_t s) { return withWord(buildRequest(s, {write(2, 4)}, 0), kCapacityOffset, 2); }},
    {"capacity beyond any buffer", Problem::Layout,
     [](std::uint32_t s) { return withWord(buildRequest(s, {write(2, 4)}, 0), kCapacityOffset, 0xFFFFFFFF); }},
    {"data area overruns the buffer", Problem::Layout,
     [](std::uint32_t s) {
       // The layout promises 100 data bytes, but the buffer holds one byte fewer.
       auto r = buildRequest(s, {block(0), end()}, 100);
       r.pop_back();
       return r;
     }},
    {"data size beyond any buffer", Problem::TooLarge,
     [](std::uint32_t s) {
       // Both data-size words are set to the same huge value, so they still agree and the refusal
       // must come from the size itself.
       auto r = withWord(buildRequest(s, {block(0), end()}, 4), kDataSizeOffset, 0xFFFFFFF0);
       return withWord(r, kDataSize2Offset, 0xFFFFFFF0);
     }},
    {"data area above the limit", Problem::TooLarge,
     [](std::uint32_t s) { return buildRequest(s, {block(0), end()}, kMaxDataSize + 1); }},
    {"width 3", Problem::UnknownKind, [](std::uint32_t s) { return buildRequest(s, {{kKindRead | 3, 0, 0}}, 0); }},
    {"unknown kind", Problem::UnknownKind, [](std::uint32_t s) { return buildRequest(s, {{0x90, 0, 0}}, 0); }},
    {"kind 0", Problem::UnknownKind, [](std::uint32_t s) { return buildRequest(s, {{0, 0, 0}}, 0); }},
    {"index past the claim", Problem::OutsideClaim, [](std::uint32_t s) { return buildRequest(s, {read(3)}, 0); }},
    {"huge index", Problem::OutsideClaim,
     [](std::uint32_t s) { return buildRequest(s, {write(0xFFFFFFFF, 0)}, 0); }},
    {"wide read past the claim", Problem::OutsideClaim,
     [](std::uint32_t s) { return buildRequest(s, {{kKindRead | 2, 2, 0}}, 0); }},
    {"block past the claim", Problem::OutsideClaim,
     [](std::uint32_t s) { return buildRequest(s, {block(7), end()}, 4); }},
    {"write value wider than a byte", Problem::ValueTooWide,
     [](std::uint32_t s) { return buildRequest(s, {write(2, 0x104)}, 0); }},
    {"wait level 2", Problem::BadLevel,
     [](std::uint32_t s) { return buildRequest(s, {block(1), wait(0x20, 2), end()}, 10); }},
    {"wait first", Problem::LoneWait, [](std::uint32_t s) { return buildRequest(s, {wait(0x20, 1), end()}, 0); }},
    {"wait after a write", Problem::LoneWait,
     [](std::uint32_t s) { return buildRequest(s, {write(2, 0x20), wait(0x20, 1)}, 0); }},
    {"two waits on one read", Problem::LoneWait,
     [](std::uint32_t s) { return buildRequest(s, {read(1), wait(0x20, 1), wait(0x40, 0)}, 0); }},
    {"two read blocks", Problem::SecondBlock,
     [](std::uint32_t s) { return buildRequest(s, {block(0), block(1), end()}, 4); }},
    {"data area not whole readings", Problem::BlockSize,
     [](std::uint32_t s) { return buildRequest(s, {{kKindReadBlock | 2, 0, 0}, end()}, 3); }},
};

TEST_F(ClaimedServiceTest, MalformedRequestsAreRefusedBeforeAnyAccess) {
  for (const BadRequest& bad : kBadRequests) {
    // A fresh buffer is made for every case, so an earlier case's changes never carry over.
    std::vector<std::uint8_t> request = bad.make(session);
    EXPECT_FALSE(submit(device, request)) << bad.what;
    EXPECT_EQ(service.lastProblem(), bad.problem) << bad.what;
    EXPECT_TRUE(bus->accesses.empty()) << bad.what;
    // Clears the log so that one case's accesses are not blamed on the next.
    bus->accesses.clear();
  }
}

TEST_F(ClaimedServiceTest, UnknownSessionIsRefused) {
  // The fixture never opened session + 7.
  std::vector<std::uint8_t> request = buildRequest(session + 7, {write(2, 4)}, 0);
  EXPECT_FALSE(submit(device, request));
  EXPECT_EQ(service.lastProblem(), Problem::UnknownSession);
  EXPECT_TRUE(bus->accesses.empty());
}

TEST_F(ClaimedServiceTest, OutputSmallerThanTheRequestIsRefused) {
  const std::vector<std::uint8_t> request = buildRequest(session, {write(2, 4)}, 0);
  // The output buffer is one byte smaller than the request. The call fails and nothing reaches the
  // bus.
  std::vector<std::uint8_t> out(request.size() - 1);
  std::uint32_t returned = 0;
  EXPECT_FALSE(service.control(device, kControlSubmit, request, out, returned));
  EXPECT_TRUE(bus->accesses.empty());
}

TEST_F(ClaimedServiceTest, EntriesEndAtAnEndEntry) {
  // The entry after end has kind 0x90, which the table above shows is refused as UnknownKind, so
  // the request succeeds only if nothing after end is examined.
  std::vector<std::uint8_t> request = buildRequest(session, {write(2, 0x04), end(), {0x90, 99, 0}}, 0);
  ASSERT_TRUE(submit(device, request));
  EXPECT_EQ(bus->accesses, (std::vector<Access>{{true, kControl, 1, 0x04}}));
}

TEST_F(ClaimedServiceTest, EmptyRequestRunsNothing) {
  // Used is set to 0 while capacity stays 1, so the request is valid but has nothing to run.
  std::vector<std::uint8_t> request = withWord(buildRequest(session, {write(2, 4)}, 0), kUsedOffset, 0);
  EXPECT_TRUE(submit(device, request));
  EXPECT_TRUE(bus->accesses.empty());
}

// ---- the shapes the module sends -----------------------------------------------------

TEST_F(ClaimedServiceTest, ControlSequenceWritesInOrder) {
  // The three control writes must reach the bus in entry order, with none merged or dropped.
  std::vector<std::uint8_t> request = buildRequest(session, {write(2, 0x08), write(2, 0x00), write(2, 0x04)}, 0);
  ASSERT_TRUE(submit(device, request));
  EXPECT_EQ(bus->accesses, (std::vector<Access>{{true, kControl, 1, 0x08}, {true, kControl, 1, 0x00},
                                                {true, kControl, 1, 0x04}}));
}

TEST_F(ClaimedServiceTest, ForwardByteWritesControlThenData) {
  std::vector<std::uint8_t> request = buildRequest(session, {write(2, 0x06), write(0, 0x40)}, 0);
  ASSERT_TRUE(submit(device, request));
  EXPECT_EQ(bus->accesses, (std::vector<Access>{{true, kControl, 1, 0x06}, {true, kData, 1, 0x40}}));
}

TEST_F(ClaimedServiceTest, RegisterSaveAndRestore) {
  // Each read answers with its port's steady value, and the service stores it in that entry's
  // value word.
  bus->steady = {{kData, 0x5A}, {kStatus, 0xDF}, {kControl, 0xC4}};
  std::vector<std::uint8_t> save = buildRequest(session, {read(0), read(1), read(2)}, 0);
  ASSERT_TRUE(submit(device, save));
  EXPECT_EQ(entryValue(save, 0), 0x5Au);
  EXPECT_EQ(entryValue(save, 1), 0xDFu);
  EXPECT_EQ(entryValue(save, 2), 0xC4u);
  std::vector<std::uint8_t> restore = buildRequest(session, {write(0, 0x5A), write(1, 0xDF), write(2, 0xC4)}, 0);
  ASSERT_TRUE(submit(device, restore));
  // Three reads from the save, then three writes from the restore.
  EXPECT_EQ(bus->accesses.size(), 6u);
  EXPECT_EQ(bus->accesses.back(), (Access{true, kControl, 1, 0xC4}));
}

TEST_F(ClaimedServiceTest, WiderReadsAndWrites) {
  bus->steady[kData] = 0x1234;
  // A width-2 read at index 0 returns the full 0x1234. A width-2 write at index 1 goes to the
  // status port with width 2.
  std::vector<std::uint8_t> request = buildRequest(session, {{kKindRead | 2, 0, 0}, {kKindWrite | 2, 1, 0xBEEF}}, 0);
  ASSERT_TRUE(submit(device, request));
  EXPECT_EQ(entryValue(request, 0), 0x1234u);
  EXPECT_EQ(bus->accesses.back(), (Access{true, kStatus, 2, 0xBEEF}));
}

struct StatusWait {
  const char* what;
  // Consumed in order before the steady value, just as the bus answers reads.
  std::vector<std::uint32_t> readings;  // then the steady value
  std::uint32_t steady;
  std::uint32_t mask;
  std::uint32_t level;
  std::uint32_t count;
};

// Each case gives a block at index 1 and a wait. For "met on the fourth reading", 0x00, 0x10 and
// 0x00 lack bit 0x20 while 0x30 has it, so count is 3 and data[3] holds 0x30. For the 0xC0 mask at
// level 1, 0x80 and 0x40 each miss one bit, so count is 2.
TEST_F(ClaimedServiceTest, StatusWaitCountsTheReadingsThatMissed) {
  const StatusWait cases[] = {
      {"met at once, level 1", {}, 0xFF, 0x20, 1, 0},
      {"met at once, level 0", {}, 0xDF, 0x20, 0, 0},
      {"met on the fourth reading", {0x00, 0x10, 0x00}, 0x30, 0x20, 1, 3},
      {"all bits of the mask for level 1", {0x80, 0x40}, 0xC0, 0xC0, 1, 2},
      {"met on the last reading", std::vector<std::uint32_t>(1999, 0xFF), 0xDF, 0x20, 0, 1999},
      {"never met", {}, 0xFF, 0x20, 0, 2000},
  };
  for (const StatusWait& c : cases) {
    bus->accesses.clear();
    // Assigning the queue replaces whatever an earlier case left unread.
    bus->scripted[kStatus] = {c.readings.begin(), c.readings.end()};
    bus->steady[kStatus] = c.steady;
    // A data area of 2000 bytes, with 3 entry slots before it.
    std::vector<std::uint8_t> request = buildRequest(session, {block(1), wait(c.mask, c.level), end()}, 2000);
    ASSERT_TRUE(submit(device, request)) << c.what;
    EXPECT_EQ(loadWord(request, kCountOffset), c.count) << c.what;
    // The status word is 1 only when no reading within 2000 met the wait.
    EXPECT_EQ(loadWord(request, kStatusOffset), c.count == 2000 ? 1u : 0u) << c.what;
    // Every missed reading plus the one that met; when none meets, exactly 2000.
    EXPECT_EQ(bus->accesses.size(), std::min<std::size_t>(c.count + 1, 2000)) << c.what;
    const std::vector<std::uint8_t> data = dataArea(request, 3);
    // Only a met wait leaves a matching reading at index count.
    if (c.count < 2000) {
      EXPECT_EQ(data[c.count], static_cast<std::uint8_t>(c.steady)) << c.what;
    }
  }
}

TEST_F(ServiceTest, EcpLineReadsTheFifoIntoTheDataArea) {
  const auto [device, session] = openSession();
  // This claim is at 0x778, so block index 0 reads port 0x778 once for each of the 5 data bytes.
  ASSERT_NE(claim(device, session, 0x778, 3).granted, 0u);
  bus->scripted[0x778] = {1, 2, 3, 4, 5};
  std::vector<std::uint8_t> request = buildRequest(session, {block(0), end()}, 5);
  ASSERT_TRUE(submit(device, request));
  EXPECT_EQ(dataArea(request, 2), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(bus->accesses.size(), 5u);
}

TEST_F(ClaimedServiceTest, ByteModeLineReadsDataBetweenTheControlWrites) {
  bus->scripted[kData] = {9, 8, 7};
  // The block reads the data port once per data-area byte, 3 here, between the two control writes.
  std::vector<std::uint8_t> request = buildRequest(session, {write(2, 0x22), block(0), write(2, 0x20), end()}, 3);
  ASSERT_TRUE(submit(device, request));
  EXPECT_EQ(dataArea(request, 4), (std::vector<std::uint8_t>{9, 8, 7}));
  EXPECT_EQ(bus->accesses, (std::vector<Access>{{true, kControl, 1, 0x22},
                                                {false, kData, 1, 9},
                                                {false, kData, 1, 8},
                                                {false, kData, 1, 7},
                                                {true, kControl, 1, 0x20}}));
}

TEST_F(ClaimedServiceTest, NibbleLineWaitsForAckThenReadsTwoReadingsPerByte) {
  // The read with its wait misses 0x00 and 0x00, then meets on 0x40, taking three readings. The
  // block then fills 4 bytes from the next four. With the two writes, that makes 9 accesses.
  bus->scripted[kStatus] = {0x00, 0x00, 0x40, 0xC8, 0x50, 0x78, 0x00};
  std::vector<std::uint8_t> request = buildRequest(
      session, {write(2, 0x22), read(1), wait(0x40, 1), block(1), write(2, 0x20), end()}, 4);
  ASSERT_TRUE(submit(device, request));
  EXPECT_EQ(entryValue(request, 1), 0x40u) << "the read keeps the reading that met the wait";
  EXPECT_EQ(dataArea(request, 6), (std::vector<std::uint8_t>{0xC8, 0x50, 0x78, 0x00}));
  EXPECT_EQ(bus->accesses.size(), 1u + 3u + 4u + 1u);
  EXPECT_EQ(bus->accesses.back(), (Access{true, kControl, 1, 0x20}));
}

TEST_F(ClaimedServiceTest, PolledReadGivesUpAfterTheBound) {
  // The status port never shows bit 0x40, so the wait uses every one of its kWaitPolls readings
  // and records that many.
  bus->steady[kStatus] = 0x00;
  std::vector<std::uint8_t> request = buildRequest(session, {read(1), wait(0x40, 1)}, 0);
  ASSERT_TRUE(submit(device, request));
  EXPECT_EQ(bus->accesses.size(), kWaitPolls);
  EXPECT_EQ(loadWord(request, kCountOffset), kWaitPolls);
}

TEST_F(ClaimedServiceTest, PolledBlockStopsAtTheWaitBoundWhateverItsDataArea) {
  bus->steady[kStatus] = 0x00;
  // The data area has room for three times the bound, yet the readings stop at kWaitPolls.
  std::vector<std::uint8_t> request = buildRequest(session, {block(1), wait(0x20, 1), end()}, 3 * kWaitPolls);
  ASSERT_TRUE(submit(device, request));
  EXPECT_EQ(bus->accesses.size(), kWaitPolls);
  EXPECT_EQ(loadWord(request, kCountOffset), kWaitPolls);
}

// A port that never answers, asked by a request of a hundred waits: the request
// stops once it has held the bus for the time limit, and says it gave up; with no
// time passing the same request runs whole.
TEST_F(ClaimedServiceTest, ARequestOfManyWaitsStopsAtTheTimeLimit) {
  constexpr std::uint32_t kWaits = 100;
  bus->steady[kStatus] = 0x00;
  std::vector<Entry> entries;
  for (std::uint32_t i = 0; i < kWaits; ++i) {
    entries.push_back(read(1));
    entries.push_back(wait(0x40, 1));
  }
  entries.push_back(write(2, 0x04));
  const std::vector<std::uint8_t> built = buildRequest(session, entries, 0);

  // Each bus access now costs one simulated millisecond.
  tick = std::chrono::milliseconds(1);  // a reading's worth of time on a slow port
  std::vector<std::uint8_t> request = built;
  ASSERT_TRUE(submit(device, request));
  EXPECT_EQ(loadWord(request, kStatusOffset), 1u);
  EXPECT_EQ(loadWord(request, kCountOffset), kWaitPolls) << "a wait cut short missed every reading";
  // At most one reading runs past the point where kRequestTimeLimit is reached.
  EXPECT_LE(bus->accesses.size(), static_cast<std::size_t>(kRequestTimeLimit / tick) + 1);
  EXPECT_FALSE(bus->accesses.back().write) << "nothing runs once the time is up";

  // With no simulated time passing, all 100 waits poll to their bound and the final write runs,
  // giving 100 × kWaitPolls + 1 accesses.
  tick = {};
  bus->accesses.clear();
  request = built;
  ASSERT_TRUE(submit(device, request));
  EXPECT_EQ(bus->accesses.size(), kWaits * kWaitPolls + 1);
  EXPECT_EQ(bus->accesses.back(), (Access{true, kControl, 1, 0x04}));
}

TEST_F(ClaimedServiceTest, RequestMayBeItsOwnAnswerBuffer) {
  bus->steady[kStatus] = 0x20;
  std::vector<std::uint8_t> request = buildRequest(session, {read(1)}, 0);
  std::uint32_t returned = 0;
  // The same vector is both input and output. The read's answer is written back into its own
  // entry.
  ASSERT_TRUE(service.control(device, kControlSubmit, request, request, returned));
  EXPECT_EQ(entryValue(request, 0), 0x20u);
}

}  // namespace
}  // namespace portio::testing
