#pragma once

// A service on a recording bus and the calls the module makes of it.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "portio/service.h"
#include "recording_bus.h"
#include "request_builder.h"

namespace portio::testing {

inline std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::array<std::uint8_t, kClaimInputSize> claimInput(std::uint32_t session, std::uint32_t base,
                                                            std::uint32_t count) {
  std::array<std::uint8_t, kClaimInputSize> in{};
  storeWord(in, 0, session);
  storeWord(in, 4, 1);
  storeWord(in, 12, base);
  storeWord(in, 16, count);
  return in;
}

struct ClaimAnswer {
  bool called = false;
  std::uint32_t returned = 0;
  std::uint32_t granted = 0;
  std::uint32_t token = 0;
};

class ServiceTest : public ::testing::Test {
 protected:
  // Time passes only as the test says: each look at the clock moves it on by `tick`.
  ServiceTest() : service(makeBus(), [this] { return now += tick; }) {}

  std::unique_ptr<Bus> makeBus() {
    auto owned = std::make_unique<RecordingBus>();
    bus = owned.get();
    return owned;
  }

  std::uint32_t attach(Service::Handle device, std::string_view name) {
    std::array<std::uint8_t, 4> out{};
    std::uint32_t returned = 0;
    EXPECT_TRUE(service.control(device, kControlAttach, bytesOf(name), out, returned));
    EXPECT_EQ(returned, 4u);
    return loadWord(out, 0);
  }

  // An open device with one attached session.
  std::pair<Service::Handle, std::uint32_t> openSession() {
    const Service::Handle device = service.open("DRIVERX.VXD");
    return {device, attach(device, "_Default30")};
  }

  ClaimAnswer claim(Service::Handle device, std::uint32_t session, std::uint32_t base, std::uint32_t count) {
    const std::array<std::uint8_t, kClaimInputSize> in = claimInput(session, base, count);
    std::array<std::uint8_t, kClaimOutputSize> out{};
    ClaimAnswer answer;
    answer.called = service.control(device, kControlClaim, in, out, answer.returned);
    answer.granted = loadWord(out, 0);
    answer.token = loadWord(out, 12);
    return answer;
  }

  bool release(Service::Handle device, std::uint32_t session, std::uint32_t token) {
    std::array<std::uint8_t, kReleaseInputSize> in{};
    storeWord(in, 0, session);
    storeWord(in, 4, token);
    std::uint32_t returned = 0;
    return service.control(device, kControlRelease, in, {}, returned);
  }

  // Submits with separate input and output, as the module does; the request receives
  // the answer only when the call succeeds.
  bool submit(Service::Handle device, std::vector<std::uint8_t>& request) {
    std::vector<std::uint8_t> answer(request.size(), 0xEE);
    std::uint32_t returned = 0;
    const bool done = service.control(device, kControlSubmit, request, answer, returned);
    if (done) {
      EXPECT_EQ(returned, request.size());
      request = answer;
    } else {
      EXPECT_EQ(returned, 0u);
      EXPECT_EQ(answer, std::vector<std::uint8_t>(request.size(), 0xEE)) << "a refused request writes nothing";
    }
    return done;
  }

  RecordingBus* bus = nullptr;
  std::chrono::steady_clock::time_point now{};
  std::chrono::steady_clock::duration tick{};
  Service service;
};

// A fixture with one session holding a claim of the base, its three registers.
class ClaimedServiceTest : public ServiceTest {
 protected:
  static constexpr std::uint16_t kPort = 0x378;

  void SetUp() override {
    std::tie(device, session) = openSession();
    ASSERT_NE(claim(device, session, kPort, 3).granted, 0u);
    bus->accesses.clear();
  }

  Service::Handle device = 0;
  std::uint32_t session = 0;
};

}  // namespace portio::testing
