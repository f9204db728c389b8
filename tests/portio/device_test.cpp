/*
 * Tests the port service through the PortDevice seam on the process's virtual scanner, and the
 * choice of the bus behind that service. The bus can be chosen by the environment, a front end, a
 * configuration file or a default. SetUp points PELVANE_SYSTEM_DIR and XDG_RUNTIME_DIR at a fresh
 * scratch directory and resets the virtual scanner, so each test starts without earlier claims or
 * files. The attached and granted helpers open and attach to get a session word, then submit a
 * claim built word by word with storeWord. The tests then read registers, free claims, and check
 * which names and files decide the bus.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>

#include "link/port_device.h"
#include "portio/bus_choice.h"
#include "portio/service.h"
#include "sim/virtual_scanner.h"
#include "tests/support/temporary_dir.h"

namespace portio {
namespace {

// The module's view: the service in force through the PortDevice seam, on the
// process's virtual scanner.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is held in an optional so TearDown can delete it after the scanner reset.
    scratch_.emplace("pelvane-portio-device");
    directory_ = scratch_->path();
    ::setenv("PELVANE_SYSTEM_DIR", directory_.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", directory_.c_str(), 1);
    ::unsetenv("Q480X_PORT_SERVICE");
    sim::resetProcessScanner({});
  }
  void TearDown() override {
    sim::resetProcessScanner({});
    scratch_.reset();
  }

  static std::unique_ptr<q480x::PortDevice> attached(std::uint32_t& session) {
    std::unique_ptr<q480x::PortDevice> device = q480x::openPortService();
    // A device is opened on the port device name and attached with the service name; the session
    // word comes back in the first four bytes of out.
    EXPECT_TRUE(device && device->open(q480x::kPortDeviceName));
    std::array<std::uint8_t, 4> out{};
    std::uint32_t returned = 0;
    EXPECT_TRUE(device->control(q480x::IOCTL_PORT_ATTACH, q480x::kPortServiceName.data(),
                                static_cast<std::uint32_t>(q480x::kPortServiceName.size()), out.data(), 4, &returned));
    session = loadWord(out, 0);
    return device;
  }

  static bool granted(q480x::PortDevice& device, std::uint32_t session, std::uint32_t base) {
    std::array<std::uint8_t, kClaimInputSize> in{};
    storeWord(in, 0, session);
    storeWord(in, 4, 1);
    storeWord(in, 12, base);
    storeWord(in, 16, 3);
    std::array<std::uint8_t, kClaimOutputSize> out{};
    std::uint32_t returned = 0;
    // The claim must always return the full output size; a nonzero first answer word means the
    // range was granted.
    EXPECT_TRUE(device.control(q480x::IOCTL_PORT_CLAIM, in.data(), kClaimInputSize, out.data(), kClaimOutputSize,
                               &returned));
    EXPECT_EQ(returned, kClaimOutputSize);
    return loadWord(out, 0) != 0;
  }

  std::optional<pelvane::test::TemporaryDir> scratch_;
  std::filesystem::path directory_;
};

TEST_F(DeviceTest, ReadsTheVirtualScannersRegisters) {
  std::uint32_t session = 0;
  auto device = attached(session);
  ASSERT_TRUE(granted(*device, session, 0x378));
  // Two entries follow the header: a write of 0x04 and a read, both naming register word 2 of the
  // claimed range. The answer keeps the request's layout and fills the value read into the second
  // entry's third word.
  std::vector<std::uint8_t> request(kHeaderSize + 2 * kEntrySize, 0);
  storeWord(request, kSessionOffset, session);
  storeWord(request, kFormatOffset, kRequestFormat);
  storeWord(request, kUsedOffset, 2);
  storeWord(request, kCapacityOffset, 2);
  storeWord(request, kHeaderSize, kKindWrite | 1);
  storeWord(request, kHeaderSize + 4, 2);
  storeWord(request, kHeaderSize + 8, 0x04);
  storeWord(request, kHeaderSize + kEntrySize, kKindRead | 1);
  storeWord(request, kHeaderSize + kEntrySize + 4, 2);
  std::vector<std::uint8_t> answer(request.size());
  std::uint32_t returned = 0;
  ASSERT_TRUE(device->control(q480x::IOCTL_PORT_SUBMIT, request.data(), static_cast<std::uint32_t>(request.size()),
                              answer.data(), static_cast<std::uint32_t>(answer.size()), &returned));
  EXPECT_EQ(loadWord(answer, kHeaderSize + kEntrySize + 8), 0x04u) << "the control register reads back";
}

TEST_F(DeviceTest, ClosingADeviceFreesItsClaims) {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  auto holder = attached(first);
  auto other = attached(second);
  ASSERT_TRUE(granted(*holder, first, 0x378));
  // While the first session holds 0x378, a second session is refused.
  EXPECT_FALSE(granted(*other, second, 0x378));
  holder->close();
  // Closing the holder frees its claim, so the other session now gets the range.
  EXPECT_TRUE(granted(*other, second, 0x378));
}

TEST_F(DeviceTest, ArgumentsWithoutBuffersAreRefused) {
  std::uint32_t session = 0;
  auto device = attached(session);
  std::uint32_t returned = 0;
  // A null input buffer with a nonzero length is refused.
  EXPECT_FALSE(device->control(q480x::IOCTL_PORT_ATTACH, nullptr, 10, nullptr, 0, &returned));
  EXPECT_FALSE(device->open("LPT1"));
  // After the failed open of "LPT1", the device is closed, so even a well-formed attach fails.
  EXPECT_FALSE(device->control(q480x::IOCTL_PORT_ATTACH, "_Default30", 10, &returned, 4, &returned))
      << "a failed open leaves the device closed";
}

TEST_F(DeviceTest, PortHeldByAnotherProgramIsNotGranted) {
  sim::Config busy;
  busy.fault = sim::Fault::PortBusy;
  sim::resetProcessScanner(busy);
  std::uint32_t session = 0;
  auto device = attached(session);
  // The busy fault refuses 0x378 and 0x778, while 0x278 is still granted.
  EXPECT_FALSE(granted(*device, session, 0x378));
  EXPECT_FALSE(granted(*device, session, 0x778));
  EXPECT_TRUE(granted(*device, session, 0x278));
}

TEST_F(DeviceTest, UnknownServiceIsAClearFailure) {
  ::setenv("Q480X_PORT_SERVICE", "parport9", 1);
  std::string error;
  // An unknown name gives no bus and an error that names both the bad name and the choices.
  EXPECT_EQ(makeChosenBus(error), nullptr);
  EXPECT_NE(error.find("parport9"), std::string::npos);
  EXPECT_NE(error.find("ppdev"), std::string::npos) << "the choices are named";
  for (const char* choice : {"sim", "ppdev"}) {
    ::setenv("Q480X_PORT_SERVICE", choice, 1);
    EXPECT_NE(makeChosenBus(error), nullptr) << choice;
  }
  ::unsetenv("Q480X_PORT_SERVICE");
  EXPECT_NE(makeChosenBus(error), nullptr);
}

// The environment overrides the configuration file, which overrides the default;
// a bad name in the file is refused naming the file.
TEST_F(DeviceTest, BusIsChosenByEnvironmentThenFileThenDefault) {
  struct Case {
    const char* environment;
    const char* file;
    const char* chosen;  // null: the default, which depends on the machine's ports
    bool fromEnvironment;
    bool fromFile;
  };
  // The second file case shows that the section and key match regardless of case and that the
  // value is trimmed. An empty Service= falls through to the default, and the origin is then not
  // the file.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false, false},
      {nullptr, "[Port]\nService=direct\n", "direct", false, true},
      {nullptr, "[port]\nservice = sim \n", "sim", false, true},
      {"sim", "[Port]\nService=direct\n", "sim", true, false},
      {nullptr, "[Port]\nService=\n", nullptr, false, false},
  };
  const std::filesystem::path file = directory_ / "q480x.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    std::filesystem::remove(file);
    if (c.file) std::ofstream(file) << c.file;
    if (c.environment) ::setenv("Q480X_PORT_SERVICE", c.environment, 1);
    const BusChoice choice = chooseBus();
    ::unsetenv("Q480X_PORT_SERVICE");
    if (c.chosen)
      EXPECT_EQ(choice.name, c.chosen);
    else
      EXPECT_NE(choice.origin.find("default"), std::string::npos) << choice.origin;
    EXPECT_EQ(choice.fromEnvironment, c.fromEnvironment);
    // The origin equals the file's path exactly when the file decided the bus.
    EXPECT_EQ(choice.origin == file.string(), c.fromFile);
  }
  std::ofstream(file) << "[Port]\nService=parport9\n";
  std::string error;
  EXPECT_EQ(makeChosenBus(error), nullptr);
  // A bad name in the file is refused with an error that names the file.
  EXPECT_NE(error.find(file.string()), std::string::npos) << error;
}

// A front end's choice ranks below the environment and above the file; it decides
// the bus the process's service is made on, and once the service is made no choice
// changes it.
TEST_F(DeviceTest, AFrontEndsChoiceRanksBelowTheEnvironmentAndAboveTheFile) {
  std::ofstream(directory_ / "q480x.ini") << "[Port]\nService=direct\n";
  // The front end's "ppdev" wins over the file's "direct".
  const BusChoice chosen = chooseBus("ppdev");
  EXPECT_EQ(chosen.name, "ppdev");
  EXPECT_TRUE(chosen.fromFrontEnd);
  EXPECT_FALSE(chosen.fromEnvironment);
  ::setenv("Q480X_PORT_SERVICE", "sim", 1);
  // The environment's "sim" wins over the front end.
  EXPECT_EQ(chooseBus("ppdev").name, "sim");
  ::unsetenv("Q480X_PORT_SERVICE");

  // Dropping any made service lets the choices below take effect again.
  resetProcessService(nullptr);
  EXPECT_EQ(choosePortService("ppdev"), "ppdev");
  // An empty choice withdraws the front end's, so the file's "direct" comes back.
  EXPECT_EQ(choosePortService(""), "direct") << "a withdrawn choice leaves the file's";
  EXPECT_EQ(choosePortService("sim"), "sim");
  // Making the service now fixes it on "sim".
  ASSERT_NE(processService(), nullptr);
  // Once the service is made, a later choice no longer changes the bus.
  EXPECT_EQ(choosePortService("ppdev"), "sim") << "the service made stays";
  std::uint32_t session = 0;
  {
    const auto device = attached(session);
    // The claim is granted because the made service runs on the virtual scanner's bus.
    EXPECT_TRUE(granted(*device, session, 0x378)) << "the virtual scanner's bus";
  }
  // Resetting and withdrawing the choice leaves no service or front-end choice for later tests.
  resetProcessService(nullptr);
  choosePortService("");
}

TEST(BusChoiceTest, DirectBusClaimsOnlyParallelPortRegisters) {
  std::string error;
  std::unique_ptr<Bus> bus = makeDirectBus(error);
  // Without access to the ports, the direct bus cannot be made, and the test is skipped with the
  // reason.
  if (!bus) GTEST_SKIP() << error;
  EXPECT_TRUE(bus->claim(0x378, 3));
  EXPECT_TRUE(bus->claim(0x7BC, 3));
  // Ranges starting at 0x378 and 0x7BC are claimed, while 0x376, 0x20 and 0xCF8 are refused.
  EXPECT_FALSE(bus->claim(0x376, 3));
  EXPECT_FALSE(bus->claim(0x20, 2));
  EXPECT_FALSE(bus->claim(0xCF8, 8));
}

}  // namespace
}  // namespace portio
