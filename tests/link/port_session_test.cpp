/*
 * Tests PortSession against a scripted PortDevice. SetUp installs a device factory, so every
 * session a test opens gets a ScriptedDevice. All those devices share one Script: its answer
 * function fills the output buffers, and its call log is what the tests read back. The default
 * answer, serviceAnswer, grants attach, claim and submit. Single tests swap it for a lambda that
 * refuses, fails or returns a short answer. The tests check both the bytes a session sends (codes,
 * word layouts, sizes) and what it keeps or writes back from the answers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "link/port_session.h"

namespace q480x {
namespace {

// A device whose answers the test writes; it keeps every call.
struct Script {
  // One control call as the device saw it: the code, a copy of the input bytes, whether input and
  // output were one shared non-null buffer, and the output size offered.
  struct Call {
    std::uint32_t code;
    std::vector<std::uint8_t> in;
    bool sameBuffer;
    std::uint32_t outSize;
  };
  // What open() returns; tests set it false to make the device fail before any control call.
  bool opens = true;
  std::string openedName;
  // Counts close() calls, so tests can check that a failed attach still closes the device.
  int closes = 0;
  std::vector<Call> calls;
  // Fills the output and *returned for each control call and decides its success; control() zeroes
  // *returned before calling it.
  std::function<bool(std::uint32_t code, std::uint8_t* out, std::uint32_t outSize, std::uint32_t* returned)> answer;
};

class ScriptedDevice : public PortDevice {
 public:
  explicit ScriptedDevice(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  bool open(std::string_view name) override {
    script_->openedName = name;
    return script_->opens;
  }
  bool control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
               std::uint32_t* returned) override {
    const auto* input = static_cast<const std::uint8_t*>(in);
    // The input is copied at call time, so later changes to the request buffer do not alter the
    // log; sameBuffer also needs a non-null pointer, so two null pointers do not count as shared.
    script_->calls.push_back({code, std::vector<std::uint8_t>(input, input + inSize), in == out && in, outSize});
    *returned = 0;
    return script_->answer(code, static_cast<std::uint8_t*>(out), outSize, returned);
  }
  void close() override { ++script_->closes; }

 private:
  std::shared_ptr<Script> script_;
};

// Session id the scripted attach hands out; the tests expect it as the first word of every later
// claim, release and submit input.
constexpr std::uint32_t kSession = 0x1234;

// Attach answers kSession; claims are granted with token 0x77; submits write `value`
// into each entry's value word and 7 into count.
bool serviceAnswer(std::uint32_t code, std::uint8_t* out, std::uint32_t outSize, std::uint32_t* returned) {
  // A claim is answered with a nonzero first word and the token at byte 12, with 24 bytes
  // returned, the shape the claim tests below need; a submit reports its whole output size as
  // returned; every other code simply succeeds.
  switch (code) {
    case IOCTL_PORT_ATTACH:
      storeU32(out, kSession);
      *returned = 4;
      return true;
    case IOCTL_PORT_CLAIM:
      storeU32(out, 1);
      storeU32(out + 12, 0x77);
      *returned = 24;
      return true;
    case IOCTL_PORT_SUBMIT:
      storeU32(out + kRequestCountOffset, 7);
      storeU32(out + entryOffset(0) + kEntryValueOffset, 0x1A5);
      *returned = outSize;
      return true;
    default:
      return true;
  }
}

// Reads whole 32-bit words with loadU32 and drops a trailing 1 to 3 bytes, e.g. 10 bytes give 2
// words.
std::vector<std::uint32_t> wordsOf(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint32_t> words;
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) words.push_back(loadU32(&bytes[i]));
  return words;
}

class PortSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script_->answer = serviceAnswer;
    // The lambda captures the shared Script by value, so each device the factory makes logs into
    // the same Script the fixture reads.
    setPortDeviceFactory([script = script_] { return std::make_unique<ScriptedDevice>(script); });
  }
  void TearDown() override { setPortDeviceFactory(nullptr); }

  std::shared_ptr<Script> script_ = std::make_shared<Script>();
};

TEST_F(PortSessionTest, OpenLoadsTheDeviceAndAttachesTheServiceByName) {
  PortSession session;
  ASSERT_TRUE(session.open());
  EXPECT_TRUE(session.isOpen());
  EXPECT_EQ(script_->openedName, "DRIVERX.VXD");
  // Attach is the only control call open() makes: it sends the service name and offers a 4-byte
  // output for the session id.
  ASSERT_EQ(script_->calls.size(), 1u);
  EXPECT_EQ(script_->calls[0].code, 0x228198u);
  // The name goes without terminator.
  EXPECT_EQ(std::string(script_->calls[0].in.begin(), script_->calls[0].in.end()), "_Default30");
  EXPECT_EQ(script_->calls[0].outSize, 4u);
  EXPECT_EQ(session.sessionId(), kSession);
  session.close();
  EXPECT_FALSE(session.isOpen());
  EXPECT_EQ(script_->closes, 1);
}

TEST_F(PortSessionTest, ARefusedOrFailedAttachClosesTheDevice) {
  struct Case {
    const char* name;
    bool callSucceeds;
    std::uint32_t answer;
  };
  // Two ways attach can go wrong: an all-ones answer from a call that succeeds, or a call that
  // fails. Both must leave the session closed and the device closed once.
  for (const Case& c : {Case{"refused", true, 0xFFFFFFFF}, Case{"call failed", false, 5}}) {
    script_->closes = 0;
    script_->answer = [c](std::uint32_t, std::uint8_t* out, std::uint32_t, std::uint32_t* returned) {
      storeU32(out, c.answer);
      *returned = 4;
      return c.callSucceeds;
    };
    PortSession session;
    EXPECT_FALSE(session.open()) << c.name;
    EXPECT_FALSE(session.isOpen()) << c.name;
    EXPECT_EQ(script_->closes, 1) << c.name;
    // A session left closed must refuse a request that holds an entry.
    PortRequest request(1, 0);
    request.addRead(0);
    EXPECT_FALSE(session.submit(request)) << c.name;
  }
}

TEST_F(PortSessionTest, ADeviceThatDoesNotOpenIsNeverAsked) {
  script_->opens = false;
  PortSession session;
  EXPECT_FALSE(session.open());
  // Open fails before any control call, so the log stays empty, the later claim fails, and
  // ReadRegister returns 0.
  EXPECT_TRUE(script_->calls.empty());
  EXPECT_FALSE(session.claim(0x378, 3));
  EXPECT_EQ(ReadRegister(session, 1), 0);
}

TEST_F(PortSessionTest, NoServiceAtAllLeavesTheSessionClosed) {
  // A factory that yields no device at all.
  setPortDeviceFactory([] { return std::unique_ptr<PortDevice>(); });
  PortSession session;
  EXPECT_FALSE(session.open());
  EXPECT_FALSE(session.isOpen());
}

TEST_F(PortSessionTest, ClaimSendsTheRangeAndKeepsTheToken) {
  PortSession session;
  ASSERT_TRUE(session.open());
  ASSERT_TRUE(session.claim(0x778, 3));
  EXPECT_EQ(session.token(), 0x77u);
  const Script::Call& claim = script_->calls.back();
  EXPECT_EQ(claim.code, 0x228150u);
  // Claim input is eight words: the session id, 1, 0, the range start and length passed to claim,
  // then three zeros.
  EXPECT_EQ(wordsOf(claim.in), (std::vector<std::uint32_t>{kSession, 1, 0, 0x778, 3, 0, 0, 0}));
  EXPECT_EQ(claim.outSize, 24u);

  session.release();
  const Script::Call& release = script_->calls.back();
  EXPECT_EQ(release.code, 0x228154u);
  // Release sends the session and the kept token followed by two zeros, asks for no output, and
  // then clears the token.
  EXPECT_EQ(wordsOf(release.in), (std::vector<std::uint32_t>{kSession, 0x77, 0, 0}));
  EXPECT_EQ(release.outSize, 0u);
  EXPECT_EQ(session.token(), 0u);
}

TEST_F(PortSessionTest, AClaimCountsOnlyWhenTwentyFourBytesGrantIt) {
  struct Case {
    const char* name;
    bool callSucceeds;
    std::uint32_t returned;
    std::uint32_t granted;
  };
  // Three ways to deny a claim: only 20 bytes returned, a zero first word, or a failed call. Each
  // leaves token() at 0, even though the answer writes token 0x99.
  for (const Case& c : {Case{"20 bytes", true, 20, 1}, Case{"granted 0", true, 24, 0}, Case{"call failed", false, 24, 1}}) {
    script_->answer = [c](std::uint32_t code, std::uint8_t* out, std::uint32_t outSize, std::uint32_t* returned) {
      // Attach keeps its default answer so open() still succeeds.
      if (code != IOCTL_PORT_CLAIM) return serviceAnswer(code, out, outSize, returned);
      storeU32(out, c.granted);
      storeU32(out + 12, 0x99);
      *returned = c.returned;
      return c.callSucceeds;
    };
    PortSession session;
    ASSERT_TRUE(session.open());
    EXPECT_FALSE(session.claim(0x378, 3)) << c.name;
    EXPECT_EQ(session.token(), 0u) << c.name;
  }
}

TEST_F(PortSessionTest, ARequestWithNoEntriesIsNeverSent) {
  PortSession closed;
  PortRequest empty(2, 16);
  // An empty request counts as submitted without any call, even on a session that was never
  // opened.
  EXPECT_TRUE(closed.submit(empty));
  PortSession session;
  ASSERT_TRUE(session.open());
  const std::size_t calls = script_->calls.size();
  EXPECT_TRUE(session.submit(empty));
  EXPECT_EQ(script_->calls.size(), calls);
}

TEST_F(PortSessionTest, SubmitStampsTheRequestAndStoresReadValues) {
  PortSession session;
  ASSERT_TRUE(session.open());
  std::uint32_t destination = 0;
  PortRequest request(2, 8);
  request.addRead(1, &destination);
  request.addEnd();
  ASSERT_TRUE(session.submit(request));
  const Script::Call& submit = script_->calls.back();
  EXPECT_EQ(submit.code, 0x228120u);
  // The whole request buffer goes in and the same size is offered back, in a separate output
  // buffer.
  ASSERT_EQ(submit.in.size(), request.size());
  EXPECT_EQ(submit.outSize, request.size());
  EXPECT_FALSE(submit.sameBuffer);
  // The session id is stamped into word 0; byte 20 holds 1.
  EXPECT_EQ(loadU32(&submit.in[0]), kSession);
  EXPECT_EQ(loadU32(&submit.in[20]), 1u);
  EXPECT_EQ(request.count(), 7u);
  // The whole value word 0x1A5 reaches the destination, while ReadRegister returns only its low
  // byte, 0xA5.
  EXPECT_EQ(destination, 0x1A5u);
  EXPECT_EQ(ReadRegister(session, 1), 0xA5);
}

TEST_F(PortSessionTest, AFailedSubmitLeavesTheRequestAsBuilt) {
  PortSession session;
  ASSERT_TRUE(session.open());
  // Fill the whole output with 0xAB and fail, so any copy back into the request would show.
  script_->answer = [](std::uint32_t, std::uint8_t* out, std::uint32_t outSize, std::uint32_t*) {
    std::memset(out, 0xAB, outSize);
    return false;
  };
  std::uint32_t destination = 0x55;
  PortRequest request(3, kStatusWaitPolls);
  request.addRead(1, &destination);
  request.addWait(0x20, 1);
  request.addEnd();
  EXPECT_FALSE(session.submit(request));
  // Count, entry value, first data byte, destination and register all stay as they were before the
  // failed submit.
  EXPECT_EQ(request.count(), 0u);
  EXPECT_EQ(request.entryValue(0), 0u);
  EXPECT_EQ(DataArea(request)[0], 0);
  EXPECT_EQ(destination, 0x55u);
  EXPECT_EQ(ReadRegister(session, 0), 0);
}

}  // namespace
}  // namespace q480x
