/*
 * Drives Service through the ServiceTest fixture, which issues the module's control calls against
 * a RecordingBus and a clock that moves only by the fixture's tick. The tests follow the order a
 * client needs: open a device by name, attach to get a session, claim a register range to get a
 * grant and token, submit requests against that claim, then release or close. Each test checks
 * what a step answers on malformed, unknown, duplicate or exhausted input. The bus's recorded
 * claims, releases and accesses show which ports the service actually touched.
 */
#include "portio/service.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "service_fixture.h"

namespace portio::testing {
namespace {

// The base that portName calls "lpt1" in the config test; a three-register claim here covers kBase
// to kBase + 2.
constexpr std::uint16_t kBase = 0x378;

TEST_F(ServiceTest, OpensByDeviceOrServiceNameOnly) {
  // Accepted names are the device name, with or without the "\\\\.\\" prefix and also in lower
  // case, and the service name, with or without the prefix.
  for (std::string_view name : {"DRIVERX.VXD", "\\\\.\\DRIVERX.VXD", "driverx.vxd", "_Default30", "\\\\.\\_Default30"}) {
    EXPECT_NE(service.open(name), 0u) << name;
  }
  using namespace std::string_view_literals;
  // The sv literals keep the empty name and the embedded NUL of "DRIVERX.VXD\0", which a plain
  // const char* would cut off. Near misses such as "DRIVERX" and "_Default31" show that a name
  // must match in full, not by prefix.
  for (std::string_view name : {""sv, "DRIVERX"sv, "\\\\.\\LPT1"sv, "_Default31"sv, "DRIVERX.VXD\0"sv}) {
    EXPECT_EQ(service.open(name), 0u) << name;
  }
}

TEST_F(ServiceTest, AttachGivesDistinctSessionsAndRefusesOtherNames) {
  const Service::Handle device = service.open("DRIVERX.VXD");
  const std::uint32_t first = attach(device, "_Default30");
  // The same name in other letter case still attaches and gets a fresh session. Only the length
  // must match exactly: "_Default3" and the 11-byte view ending in NUL are refused.
  const std::uint32_t second = attach(device, "_DEFAULT30");
  EXPECT_NE(first, kAttachRefused);
  EXPECT_NE(second, kAttachRefused);
  EXPECT_NE(first, second);
  EXPECT_EQ(attach(device, "_Default3"), kAttachRefused);
  EXPECT_EQ(attach(device, std::string_view("_Default30\0", 11)), kAttachRefused);

  // An output under the 4 bytes a session number needs fails the whole call. returned is set to 0,
  // not left at 99.
  std::array<std::uint8_t, 3> tooSmall{};
  std::uint32_t returned = 99;
  EXPECT_FALSE(service.control(device, kControlAttach, bytesOf("_Default30"), tooSmall, returned));
  EXPECT_EQ(returned, 0u);
}

TEST_F(ServiceTest, AttachStopsAtTheSessionLimit) {
  const Service::Handle device = service.open("DRIVERX.VXD");
  // Exactly kMaxSessionsPerDevice attaches succeed. The next one is answered with kAttachRefused
  // rather than a failed call.
  for (std::size_t i = 0; i < kMaxSessionsPerDevice; ++i) ASSERT_NE(attach(device, "_Default30"), kAttachRefused);
  EXPECT_EQ(attach(device, "_Default30"), kAttachRefused);
}

TEST_F(ServiceTest, ClaimAnswersTwentyFourBytesWithGrantAndToken) {
  const auto [device, session] = openSession();
  const ClaimAnswer answer = claim(device, session, kBase, 3);
  EXPECT_TRUE(answer.called);
  EXPECT_EQ(answer.returned, kClaimOutputSize);
  EXPECT_NE(answer.granted, 0u);
  EXPECT_NE(answer.token, 0u);
  // The claim reaches the bus as the raw base and count, recorded as one pair.
  EXPECT_EQ(bus->claims.back(), (std::pair<std::uint16_t, std::uint32_t>{kBase, 3}));
}

TEST_F(ServiceTest, MalformedClaimsFailTheCall) {
  const auto [device, session] = openSession();
  std::array<std::uint8_t, kClaimInputSize> in = claimInput(session, kBase, 3);
  std::array<std::uint8_t, 20> shortOut{};
  std::array<std::uint8_t, kClaimOutputSize> out{};
  std::uint32_t returned = 0;
  // Shape errors fail the call itself and never reach the bus, unlike the answered refusals in
  // ClaimsNotGrantedAnswerZero.
  EXPECT_FALSE(service.control(device, kControlClaim, in, shortOut, returned)) << "output of 20 bytes";
  // first(31) passes the same input truncated to 31 bytes.
  EXPECT_FALSE(service.control(device, kControlClaim, std::span(in).first(31), out, returned)) << "input of 31 bytes";
  in = claimInput(session + 1000, kBase, 3);
  EXPECT_FALSE(service.control(device, kControlClaim, in, out, returned)) << "unknown session";
  EXPECT_TRUE(bus->claims.empty());
}

TEST_F(ServiceTest, ClaimsNotGrantedAnswerZero) {
  const auto [device, session] = openSession();
  const auto [other, otherSession] = openSession();
  bus->refused.insert(0x278);
  struct Case {
    const char* what;
    Service::Handle device;
    std::uint32_t session;
    std::uint32_t base;
    std::uint32_t count;
  };
  // This claim holds kBase to kBase + 2, so the other session's claim from kBase + 2 overlaps it
  // by one register.
  ASSERT_NE(claim(device, session, kBase, 3).granted, 0u);
  // Each case is a well-formed call that the service answers in full with a zero grant and token.
  // The cases are: an overlap, a base the bus refuses (0x278 was put in bus->refused), a count of
  // zero, 0xFFFF plus two registers running past 16 bits, and a base above 16 bits.
  const Case cases[] = {
      {"held by another session", other, otherSession, kBase + 2, 3},
      {"refused by the bus", device, session, 0x278, 3},
      {"no registers", device, session, 0x3BC, 0},
      {"beyond the port space", device, session, 0xFFFF, 2},
      {"base beyond 16 bits", device, session, 0x10378, 3},
  };
  for (const Case& c : cases) {
    const ClaimAnswer answer = claim(c.device, c.session, c.base, c.count);
    EXPECT_TRUE(answer.called) << c.what;
    EXPECT_EQ(answer.returned, kClaimOutputSize) << c.what;
    EXPECT_EQ(answer.granted, 0u) << c.what;
    EXPECT_EQ(answer.token, 0u) << c.what;
  }
}

TEST_F(ServiceTest, ReleaseFreesTheRangeAndRefusesUnknownTokens) {
  const auto [device, session] = openSession();
  const auto [other, otherSession] = openSession();
  const std::uint32_t token = claim(device, session, kBase, 3).token;
  // A token is accepted only with the session that claimed it, and only once. After the release,
  // the other session can claim the same registers.
  EXPECT_FALSE(release(device, session, token + 1));
  EXPECT_FALSE(release(other, otherSession, token)) << "another session's token";
  EXPECT_TRUE(release(device, session, token));
  EXPECT_FALSE(release(device, session, token)) << "released twice";
  EXPECT_NE(claim(other, otherSession, kBase, 3).granted, 0u);
}

TEST_F(ServiceTest, ClosingTheDeviceReleasesItsClaimsAndEndsItsSessions) {
  const auto [device, session] = openSession();
  const auto [other, otherSession] = openSession();
  const std::uint32_t token = claim(device, session, kBase, 3).token;
  // Closing releases the device's one held claim through the bus and frees the range for the other
  // device. The closed handle then fails even a release with its own valid session and token.
  service.close(device);
  EXPECT_EQ(bus->releases.size(), 1u);
  EXPECT_NE(claim(other, otherSession, kBase, 3).granted, 0u);
  std::array<std::uint8_t, kReleaseInputSize> in{};
  storeWord(in, 0, session);
  storeWord(in, 4, token);
  std::uint32_t returned = 0;
  EXPECT_FALSE(service.control(device, kControlRelease, in, {}, returned));
}

// Session 0 is never attached. A handle opened by the service name can claim and submit with it.
// For a handle opened by the device name, the claim call itself fails and the submission is
// refused.
TEST_F(ServiceTest, SessionZeroBelongsToDevicesOpenedByTheServiceName) {
  const Service::Handle byService = service.open("_Default30");
  const Service::Handle byDevice = service.open("DRIVERX.VXD");
  EXPECT_NE(claim(byService, 0, kBase, 3).granted, 0u);
  EXPECT_FALSE(claim(byDevice, 0, 0x278, 3).called);
  std::vector<std::uint8_t> request = buildRequest(0, {write(2, 0x04)}, 0);
  EXPECT_TRUE(submit(byService, request));
  EXPECT_FALSE(submit(byDevice, request));
}

TEST_F(ServiceTest, UnknownCodesAndClosedDevicesFail) {
  const auto [device, session] = openSession();
  std::uint32_t returned = 0;
  std::array<std::uint8_t, 4> out{};
  // A control code the service doesn't handle fails the call. Afterwards a closed handle and a
  // handle never returned by open both fail.
  EXPECT_FALSE(service.control(device, 0x228100, {}, out, returned));
  service.close(device);
  EXPECT_FALSE(service.control(device, kControlAttach, bytesOf("_Default30"), out, returned));
  EXPECT_FALSE(service.control(12345, kControlAttach, bytesOf("_Default30"), out, returned));
}

// Claims stack. Offset 2 first lands on kBase + 0x402 in the newest claim, and after that claim is
// released it lands on kBase + 2. Once both are released, the submit fails with Problem::NoClaim
// and records no third access.
TEST_F(ServiceTest, RequestsAddressTheMostRecentClaimStillHeld) {
  const auto [device, session] = openSession();
  const std::uint32_t low = claim(device, session, kBase, 3).token;
  const std::uint32_t high = claim(device, session, kBase + 0x400, 3).token;
  std::vector<std::uint8_t> request = buildRequest(session, {write(2, 0x35)}, 0);
  ASSERT_TRUE(submit(device, request));
  ASSERT_TRUE(release(device, session, high));
  ASSERT_TRUE(submit(device, request));
  ASSERT_TRUE(release(device, session, low));
  EXPECT_FALSE(submit(device, request));
  EXPECT_EQ(service.lastProblem(), Problem::NoClaim);
  EXPECT_EQ(bus->accesses, (std::vector<Access>{{true, kBase + 0x402, 1, 0x35}, {true, kBase + 2, 1, 0x35}}));
}

}  // namespace
}  // namespace portio::testing
