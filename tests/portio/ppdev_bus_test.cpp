// The ppdev bus against a kernel stand-in with the virtual scanner on /dev/parport0:
// which device serves a port, every outcome of a claim, how registers map to the
// kernel's ioctls, and what it refuses before a request runs.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "portio/ppdev.h"
#include "portio/service.h"
#include "portio/parallel_ports.h"
#include "request_builder.h"
#include "service_fixture.h"
#include "tests/platform/support.h"
#include "tests/support/sim_ppdev.h"

namespace portio {
namespace {

using testing_ppdev::SimPpdev;

class PpdevBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Config config;
    config.hardware = sim::PortHardware::Ecp;
    sim::resetProcessScanner(config);
  }

  std::unique_ptr<Bus> makeBus() {
    return makePpdevBus(kernel, [this](const std::string& text) { complaints.push_back(text); });
  }

  std::shared_ptr<SimPpdev> kernel = std::make_shared<SimPpdev>();
  std::vector<std::string> complaints;
};

// LPTn is the kernel's port n-1 whatever its hardware base, in the device folder in
// force; the printer port locks take the same device.
TEST_F(PpdevBusTest, DeviceForEachPortBase) {
  struct Case {
    const char* folder;  // PELVANE_DEVICE_DIR, or null
    std::uint16_t base;
    const char* device;
  };
  const Case cases[] = {
      {nullptr, 0x378, "/dev/parport0"}, {nullptr, 0x278, "/dev/parport1"}, {nullptr, 0x3BC, "/dev/parport2"},
      {nullptr, 0x300, ""}, {nullptr, 0x778, ""},
      {"/tmp/devices", 0x278, "/tmp/devices/parport1"}, {"", 0x378, "/dev/parport0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    const platform::test::ScopedEnv folder("PELVANE_DEVICE_DIR", c.folder ? std::optional<std::string>(c.folder)
                                                                           : std::nullopt);
    EXPECT_EQ(ppdevDeviceFor(c.base), c.device);
    if (const platform::ParallelPort* port = platform::parallelPortAt(c.base)) {
      EXPECT_EQ(platform::ppdevDevice(*port).string(), c.device);
    }
  }
}

// A machine whose kernel shows no parallel port at all is told, once, which device
// was looked for and what to load; a port missing beside another says nothing.
TEST_F(PpdevBusTest, NoPortDeviceAtAllIsSaidOnceWithWhatToLoad) {
  kernel->devices = {{"/dev/parport1", 0x278}};
  auto bus = makeBus();
  EXPECT_FALSE(bus->claim(0x378, 3));
  EXPECT_TRUE(complaints.empty()) << complaints.front();

  kernel->devices.clear();
  bus = makeBus();
  for (const platform::ParallelPort& port : platform::kParallelPorts) EXPECT_FALSE(bus->claim(port.base, 3));
  EXPECT_EQ(bus->hold(0x378), Bus::Hold::Missing);
  ASSERT_EQ(complaints.size(), 1u);
  EXPECT_NE(complaints[0].find("/dev/parport0 does not exist"), std::string::npos) << complaints[0];
  EXPECT_NE(complaints[0].find("modprobe ppdev"), std::string::npos) << complaints[0];
}

TEST_F(PpdevBusTest, EveryOutcomeOfAClaim) {
  struct Case {
    const char* name;
    int openError;
    int claimError;
    bool granted;
    const char* complaintMentions;  // null: no complaint
  };
  const Case cases[] = {
      {"free", 0, 0, true, nullptr},
      {"busy", 0, EBUSY, false, nullptr},
      {"another driver bound exclusively", 0, ENXIO, false, "\"lp\""},
      {"no permission", EACCES, 0, false, "group \"lp\""},
      {"no device", ENOENT, 0, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kernel = std::make_shared<SimPpdev>();
    complaints.clear();
    if (c.openError) kernel->openErrors["/dev/parport0"] = c.openError;
    if (c.claimError) kernel->ioctlErrors[PPCLAIM] = c.claimError;
    auto bus = makeBus();
    EXPECT_EQ(bus->claim(0x378, 3), c.granted);
    if (c.granted) {
      EXPECT_EQ(kernel->claimedDevices(), 1);
      EXPECT_TRUE(kernel->allExclusive());
      bus->release(0x378, 3);
    }
    EXPECT_EQ(kernel->openDevices(), 0) << "a refused or finished claim keeps nothing open";
    if (c.complaintMentions) {
      ASSERT_EQ(complaints.size(), 1u);
      EXPECT_NE(complaints[0].find("/dev/parport0"), std::string::npos) << complaints[0];
      EXPECT_NE(complaints[0].find(c.complaintMentions), std::string::npos) << complaints[0];
      EXPECT_FALSE(bus->claim(0x378, 3));
      EXPECT_EQ(complaints.size(), 1u) << "told once";
    } else {
      EXPECT_TRUE(complaints.empty());
    }
  }
}

TEST_F(PpdevBusTest, PortStaysClaimedWhileAnyClaimOnItLasts) {
  auto bus = makeBus();
  ASSERT_TRUE(bus->claim(0x378, 3));
  ASSERT_TRUE(bus->claim(0x778, 3));  // the same port's ECP registers
  EXPECT_EQ(kernel->openDevices(), 1);
  bus->release(0x378, 3);
  EXPECT_EQ(kernel->claimedDevices(), 1);
  bus->release(0x778, 3);
  EXPECT_EQ(kernel->openDevices(), 0);
  EXPECT_FALSE(bus->claim(0x37B, 2)) << "EPP registers are not offered";
  EXPECT_FALSE(bus->claim(0x278, 3)) << "no /dev/parport1";
}

TEST_F(PpdevBusTest, RegistersMapToTheKernelsIoctls) {
  auto bus = makeBus();
  ASSERT_TRUE(bus->claim(0x378, 3));
  ASSERT_TRUE(bus->claim(0x778, 3));
  kernel->calls.clear();
  bus->write(0x378, 1, 0x5A);
  bus->write(0x37A, 1, 0x26);  // reverse, with strobe off and init high
  EXPECT_EQ(bus->read(0x37A, 1), 0x26u);
  bus->write(0x37A, 1, 0x04);
  bus->read(0x378, 1);
  bus->read(0x379, 1);
  bus->write(0x379, 1, 0xFF);  // status is read-only: nothing reaches the kernel
  bus->write(0x77A, 1, 0x74);
  EXPECT_EQ(bus->read(0x77A, 1) & 0x01, 0u) << "in ECP mode the kernel's read does the waiting";
  bus->write(0x77A, 1, 0x34);
  EXPECT_EQ(bus->read(0x77A, 1), 0x35u) << "byte mode, FIFO empty: how an ECP chip answers its probe";
  // The lines change while the port drives forward: before turning to reverse, after
  // turning back.
  const std::vector<unsigned long> expected = {PPWDATA, PPWCONTROL, PPDATADIR, PPRCONTROL, PPDATADIR, PPWCONTROL,
                                               PPRDATA, PPRSTATUS,  PPSETMODE, PPSETMODE};
  EXPECT_EQ(kernel->requests(), expected);
  bus->release(0x778, 3);
  bus->release(0x378, 3);
}

TEST_F(PpdevBusTest, PortWithoutEcpShowsNoEcr) {
  sim::Config config;
  config.hardware = sim::PortHardware::Bidirectional;
  sim::resetProcessScanner(config);
  auto bus = makeBus();
  ASSERT_TRUE(bus->claim(0x778, 3));
  const std::size_t before = kernel->calls.size();
  EXPECT_EQ(bus->read(0x77A, 1), 0xFFu);
  bus->write(0x77A, 1, 0x74);
  EXPECT_EQ(kernel->calls.size(), before) << "no mode change reaches the kernel";
  bus->release(0x778, 3);
}

TEST_F(PpdevBusTest, WhatCannotBeMappedIsRefusedBeforeTheRequestRuns) {
  struct Case {
    const char* name;
    std::uint16_t base;
    std::uint32_t kind;
    std::uint32_t index;
    std::uint32_t value;
    const char* named;  // in the refusal
  };
  const Case cases[] = {
      {"wide read", 0x378, kKindRead + 2, 0, 0, "2 bytes wide"},
      {"interrupt enable", 0x378, kKindWrite + 1, 2, 0x14, "interrupt-enable"},
      {"FIFO write", 0x778, kKindWrite + 1, 0, 0x12, "FIFO is only read"},
      {"single FIFO read", 0x778, kKindRead + 1, 0, 0, "only as a whole block"},
      {"EPP mode", 0x778, kKindWrite + 1, 2, 0x94, "ECR mode 0x4"},
      {"configuration register B", 0x778, kKindRead + 1, 1, 0, "does not offer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kernel = std::make_shared<SimPpdev>();
    Bus* bus = nullptr;
    {
      auto owned = makeBus();
      bus = owned.get();
      resetProcessService(std::move(owned));
    }
    Service& service = *processService();
    const Service::Handle handle = service.open("_Default30");
    std::array<std::uint8_t, kClaimOutputSize> granted{};
    std::uint32_t returned = 0;
    const auto claim = testing::claimInput(0, c.base, 3);
    ASSERT_TRUE(service.control(handle, kControlClaim, claim, granted, returned));
    ASSERT_EQ(loadWord(granted, 0), 1u);
    const std::size_t before = kernel->calls.size();
    // A harmless read first: the request is refused whole, so even that does not run.
    std::vector<std::uint8_t> request =
        testing::buildRequest(0, {testing::read(2), {c.kind, c.index, c.value}, testing::end()}, 0);
    std::vector<std::uint8_t> out(request.size());
    EXPECT_FALSE(service.control(handle, kControlSubmit, request, out, returned));
    EXPECT_EQ(service.lastProblem(), Problem::Unmapped);
    EXPECT_EQ(kernel->calls.size(), before) << "nothing of the request ran";
    const std::string refusal = bus->refusal(static_cast<std::uint16_t>(c.base + c.index), (c.kind & 0x0F),
                                             (c.kind & 0xF0) == kKindWrite ? Bus::AccessKind::Write : Bus::AccessKind::Read,
                                             c.value);
    EXPECT_NE(refusal.find(c.named), std::string::npos) << refusal;
    service.close(handle);
    EXPECT_EQ(kernel->openDevices(), 0);
  }
  resetProcessService(nullptr);
}

// Only where the machine has a parallel port: opening it and claiming it as the bus
// does, and letting it go.
TEST(PpdevRealPort, ClaimsAndReleasesTheMachinesPort) {
  if (!std::filesystem::exists("/dev/parport0")) GTEST_SKIP() << "this machine has no /dev/parport0";
  std::vector<std::string> complaints;
  auto bus = makePpdevBus(kernelPpdev(), [&](const std::string& text) { complaints.push_back(text); });
  const std::uint16_t base = platform::kParallelPorts.front().base;
  if (!bus->claim(base, 3)) GTEST_SKIP() << "/dev/parport0 is busy or not ours: " << (complaints.empty() ? "busy" : complaints[0]);
  bus->read(base + 1, 1);
  bus->release(base, 3);
  EXPECT_TRUE(bus->claim(base, 3)) << "released, so it can be claimed again";
  bus->release(base, 3);
}

}  // namespace
}  // namespace portio
